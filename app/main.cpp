// The framework's entry point creates the one MOXIInstaller and calls its
// start-up; the program has no entry code of its own.

#include "moxiinstaller.h"

wxIMPLEMENT_APP(MOXIInstaller);
