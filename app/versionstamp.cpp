// The version inside the program, where file tools find it without running
// it (the usage text has no version option): on Linux
// `strings moxi-installer | grep 'MOXI Installer '`; the Windows exe carries it
// in its version resource as well.

#include "moxiversion.h"

// Nothing refers to it: "used" keeps it from the compiler, and on ELF
// "retain" from the link of the portable program, which drops every section
// nothing refers to (--gc-sections).
#ifdef __ELF__
[[gnu::used, gnu::retain]]
#else
[[gnu::used]]
#endif
static const char VersionStamp[] = "MOXI Installer " MOXI_VERSION_TEXT;
