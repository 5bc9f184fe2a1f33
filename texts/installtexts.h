#pragma once

#include <string_view>

// What a player is told before MOXI is installed, the same in the install
// wizard and in the command-line program. The words are the program's own,
// kept exactly as it has always shown them ("accidently" included): do not
// correct them. Narrow UTF-8 (all ASCII); the wizard converts with
// wxString::FromUTF8, never through the ANSI code page.

// The question before the installation starts (it ends with two line breaks).
inline constexpr std::string_view ExperimentalSoftwareWarning =
    "Remember, MOXI is Experimental Software!\n\nUse at your own risk. Velm or anyone involved in the development "
    "of MOXI is not liable for any damage done to your computer. Backup your save games and save early and "
    "often.\n\n";

// The licence: its title, the warranty disclaimer and the small print.
inline constexpr std::string_view LicenceTitle = "MOXI comes with no warranty:";
inline constexpr std::string_view WarrantyDisclaimer =
    "The software is provided \"as is\", without warranty of any kind, express or implied, including but not "
    "limited to the warranties of merchantability, fitness for a particular purpose and noninfringement. In no "
    "event shall the authors or copyright holders be liable for any claim, damages or other liability, whether in "
    "an action of contract, tort or otherwise, arising from, out of or in connection with the software or the use "
    "or other dealings in the software.";
inline constexpr std::string_view LicenceSmallPrint =
    "Don't worry, this is just a formality. I just don't want people suing me if my software accidently does "
    "something bad to their computer.";
