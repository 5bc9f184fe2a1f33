#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "log/log.h"

// The d3d11.dll in the game's binary folder: whose it is, and what becomes
// of it. Only MOXI's is replaced by an installation and removed by an
// uninstallation. Another program's (a shader injector, a Vulkan layer, an
// overlay) is not MOXI's to destroy: an installation keeps it under a name
// of its own, which the game does not load, and the uninstallation puts it
// back; an uninstallation leaves one that is in place where it is.
//
// Whose it is, in this order; what the DLL itself says comes first:
//  1. the record that an installation left beside it names its size and
//     SHA-256: MOXI's;
//  2. its version resource names the product "MOXI" and the original file
//     name "d3d11.dll" (in any case, as Windows matches names): MOXI's;
//     another product: another program's;
//  3. the same bytes as the release's own d3d11.dll, when the program runs
//     from a release folder (see IsReleaseFolder): MOXI's;
//  4. a record of another DLL: another program's;
//  5. with nothing that tells (a MOXI installed before records, or a DLL
//     that says nothing of itself): MOXI's while MOXI's data folder is
//     there (not the release's own, unpacked in the documents folder) or a
//     DLL is kept from before MOXI; else another program's.
// What is no regular file (a folder, a pipe, a device, a link that leads
// nowhere) is nobody's DLL: it is never read, replaced or removed.

// What MOXI's release DLL carries in its version resource.
inline constexpr std::u16string_view MoxiProductName = u"MOXI";
inline constexpr std::u16string_view MoxiOriginalFilename = u"d3d11.dll";

// The record an installation leaves beside the DLL it put in place:
// Game\Bin\d3d11.dll.moxi-record. It is the installer's own bookkeeping,
// written and removed without a line in the log. Only an installation
// writes it, for the DLL it has just moved in: it is never a guess.
std::filesystem::path DllRecordPath(const std::filesystem::path& gameBinDir);

// Where another program's DLL waits while MOXI is installed:
// Game\Bin\d3d11.dll.before-moxi.
std::filesystem::path KeptDllPath(const std::filesystem::path& gameBinDir);

struct DllOwner {
    enum class Whose { None, Moxi, Other, NoFile };
    // How MOXI's was told (rules 1, 2, 3, 5).
    enum class Known { Nothing, Record, VersionResource, Bytes, DataFolder };
    Whose whose = Whose::None;
    Known known = Known::Nothing;
    std::string product; // another program's product name, where its version resource names one
    std::string what;    // for NoFile: what is there instead ("a folder", "a pipe or a device")

    bool IsMoxis() const { return whose == Whose::Moxi; }
    // Anything that stays in place: another program's DLL, or no file.
    bool StaysInPlace() const { return whose == Whose::Other || whose == Whose::NoFile; }
};

// Whether a folder holds a MOXI release as it is unpacked: d3d11.dll, the
// data folder with its Settings.ini, and the mod folder. An installation
// moves the files out, so a folder it has installed from is none.
bool IsReleaseFolder(const std::filesystem::path& folder);

// Whose gameBinDir\d3d11.dll is; None when there is none. releaseFolder is
// where the program runs from (the current working folder).
DllOwner WhoseDll(const std::filesystem::path& gameBinDir, const std::filesystem::path& moxiDocsDir,
                  const std::filesystem::path& releaseFolder);

// Writes the record of the DLL an installation has just put in gameBinDir
// (a real run: the caller skips it in a simulation).
void RecordDll(const std::filesystem::path& gameBinDir);

// Removes the record, when there is one.
void ForgetDll(const std::filesystem::path& gameBinDir);

// The line for a DLL, or what is no file, that an uninstallation leaves
// where it is.
std::string LeftAloneLine(const std::filesystem::path& dll, const DllOwner& owner);

// Called before MOXI's DLL moves into gameBinDir. A DLL there that is
// another program's is moved to KeptDllPath, with one Warning. When a DLL
// is kept there already, from before an earlier installation, there is no
// room for a second; what is no file cannot be replaced: InstallError,
// before anything changes.
void KeepForeignDll(const std::filesystem::path& gameBinDir, const std::filesystem::path& moxiDocsDir,
                    const std::filesystem::path& releaseFolder, bool simulate, InstallLog& log);

// Called once MOXI's DLL and the rest of MOXI are gone: a kept DLL goes
// back to d3d11.dll, with one Info line. Without one, nothing is logged.
void GiveBackForeignDll(const std::filesystem::path& gameBinDir, bool simulate, InstallLog& log);

// Called when another program's DLL stays in gameBinDir: a kept DLL cannot
// go back over it and stays as it is, with one Warning.
void KeptDllStays(const std::filesystem::path& gameBinDir, InstallLog& log);
