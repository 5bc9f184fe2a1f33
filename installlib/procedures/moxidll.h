#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Whether the d3d11.dll in the game's binary folder is MOXI's: the one rule
// by which an installation replaces it (any other is kept) and an
// uninstallation removes it (any other stays). In this order:
//  1. the record that an installation left beside it names its size and
//     SHA-256: MOXI's;
//  2. the same bytes as the release's own d3d11.dll (in the folder the
//     program runs from, not the same file): MOXI's;
//  3. its version resource names the product "MOXI" and the original file
//     name "d3d11.dll", as MOXI's release DLL carries: MOXI's;
//  4. any other DLL is another program's where there is a record (of
//     another DLL) or a version resource (of another product);
//  5. with neither (a MOXI installed before records, or a DLL that says
//     nothing of itself): MOXI's while MOXI's data folder is there (not the
//     release's own, unpacked in the documents folder) or a DLL is kept
//     from before MOXI; else another program's.

// What MOXI's release DLL carries in its version resource.
inline constexpr std::u16string_view MoxiProductName = u"MOXI";
inline constexpr std::u16string_view MoxiOriginalFilename = u"d3d11.dll";

// The record an installation leaves beside the DLL it put in place:
// Game\Bin\d3d11.dll.moxi-record. It is the installer's own bookkeeping,
// written and removed without a line in the log.
std::filesystem::path DllRecordPath(const std::filesystem::path& gameBinDir);

struct DllOwner {
    enum class Whose { None, Moxi, Other };
    // How MOXI's was told (rules 1, 2, 3, 5).
    enum class Known { Nothing, Record, Bytes, VersionResource, DataFolder };
    Whose whose = Whose::None;
    Known known = Known::Nothing;
    std::string product; // another program's product name, where its version resource names one

    bool IsMoxis() const { return whose == Whose::Moxi; }
    bool IsOthers() const { return whose == Whose::Other; }
};

// Whose gameBinDir\d3d11.dll is; None when there is none. releaseFolder is
// where the release is unpacked (the current working folder).
DllOwner WhoseDll(const std::filesystem::path& gameBinDir, const std::filesystem::path& moxiDocsDir,
                  const std::filesystem::path& releaseFolder);

// Writes the record of the DLL now in gameBinDir (a real run: the caller
// skips it in a simulation).
void RecordDll(const std::filesystem::path& gameBinDir);

// Removes the record, when there is one.
void ForgetDll(const std::filesystem::path& gameBinDir);

// The line for another program's DLL that is left where it is.
std::string LeftAloneLine(const std::filesystem::path& dll, const DllOwner& owner);
