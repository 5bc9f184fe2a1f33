// The version inside the program, where file tools find it without running
// it (the usage text has no version option): on Linux
// `strings moxi-installer | grep 'MOXI Installer '`; the Windows exe carries it
// in its version resource as well.

#include "moxiversion.h"

[[gnu::used]] static const char VersionStamp[] = "MOXI Installer " MOXI_VERSION_TEXT;
