#include "procedures/gamedll.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>

#include "disk/disk.h"
#include "log/installerror.h"
#include "platform/versioninfo.h"
#include "procedures/install.h"
#include "text/asciicase.h"
#include "text/pathtext.h"
#include "text/sha256.h"
#include "text/unicode.h"

namespace fs = std::filesystem;

namespace {

// A record is a few lines; a DLL larger than this is no DLL of MOXI's.
constexpr std::size_t MaxRecordBytes = 4096;
constexpr std::size_t MaxDllBytes = std::size_t{256} << 20;

// What is at an existing path instead of a regular file (links followed),
// for a line of the log; empty for a regular file, or for a link that leads
// nowhere (which no read reaches). Asked before any read: a pipe would make
// the read wait for ever, a device could give anything.
std::string NoRegularFile(const fs::path& path)
{
    if (!disk::Exists(path))
        return {};
    disk::EntryKind kind = disk::KindOfEntry(path);
    if (kind == disk::EntryKind::Link)
        kind = disk::KindOfEntry(disk::ResolvedFile(path));
    switch (kind) {
    case disk::EntryKind::Folder:
        return "a folder";
    case disk::EntryKind::Other:
        return "a pipe or a device";
    default:
        return {};
    }
}

bool IsRegularFile(const fs::path& path) { return disk::Exists(path) && NoRegularFile(path).empty(); }

struct Record {
    std::uint64_t size = 0;
    std::string sha256;
};

// "key = value" lines; the size and the digest must both be there and well
// formed, anything else makes no record.
std::optional<Record> ParseRecord(const std::string& text)
{
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto is = line.find(" = ");
        if (is == std::string::npos)
            continue;
        const std::string key = line.substr(0, is);
        const std::string value = line.substr(is + 3);
        if (key == "size" && !value.empty() && value.size() <= 12 &&
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            size = std::stoull(value);
        else if (key == "sha256" && value.size() == 64 &&
                 std::all_of(value.begin(), value.end(),
                             [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            sha256 = value;
    }
    if (!size || !sha256)
        return std::nullopt;
    return Record{*size, *sha256};
}

std::optional<Record> ReadRecord(const fs::path& gameBinDir)
{
    const fs::path record = DllRecordPath(gameBinDir);
    if (!IsRegularFile(record))
        return std::nullopt;
    const std::string text = disk::ReadFileBytes(record, MaxRecordBytes + 1);
    if (text.size() > MaxRecordBytes)
        return std::nullopt;
    return ParseRecord(text);
}

// The digest decides: another DLL of the same size is another DLL.
bool MatchesRecord(const fs::path& dll, const Record& record)
{
    if (record.size > MaxDllBytes)
        return false;
    const std::string bytes = disk::ReadFileBytes(dll, static_cast<std::size_t>(record.size) + 1);
    return bytes.size() == record.size && Sha256Hex(bytes) == record.sha256;
}

bool IsMoxisVersion(const VersionStrings& strings)
{
    return strings.productName == MoxiProductName &&
           EqualIgnoringAsciiCase(std::u16string_view(strings.originalFilename), MoxiOriginalFilename);
}

// A text from a version resource on one line of the log, of a sensible
// length.
std::string OneLine(const std::u16string& text)
{
    std::string line = Utf8FromUtf16WithReplacement(text.substr(0, 100));
    std::replace_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return line;
}

} // namespace

fs::path DllRecordPath(const fs::path& gameBinDir) { return gameBinDir / "d3d11.dll.moxi-record"; }

fs::path KeptDllPath(const fs::path& gameBinDir) { return gameBinDir / "d3d11.dll.before-moxi"; }

bool IsReleaseFolder(const fs::path& folder)
{
    return IsRegularFile(folder / DllItem) && disk::IsDirectory(folder / DataItem) &&
           IsRegularFile(folder / DataItem / "Settings.ini") && disk::IsDirectory(folder / ModItem);
}

DllOwner WhoseDll(const fs::path& gameBinDir, const fs::path& moxiDocsDir, const fs::path& releaseFolder)
{
    using Whose = DllOwner::Whose;
    using Known = DllOwner::Known;
    const fs::path dll = gameBinDir / DllItem;
    if (!disk::EntryExists(dll))
        return {};
    // A link that leads nowhere is nothing to read: another program's.
    if (!disk::Exists(dll))
        return {Whose::Other, Known::Nothing, {}, {}};
    if (std::string what = NoRegularFile(dll); !what.empty())
        return {Whose::NoFile, Known::Nothing, {}, std::move(what)};

    // What the DLL says of itself.
    const std::optional<Record> record = ReadRecord(gameBinDir);
    if (record && MatchesRecord(dll, *record))
        return {Whose::Moxi, Known::Record, {}, {}};
    const std::vector<VersionStrings> version = ReadVersionStrings(dll);
    if (std::any_of(version.begin(), version.end(), IsMoxisVersion))
        return {Whose::Moxi, Known::VersionResource, {}, {}};
    if (!version.empty()) {
        DllOwner other{Whose::Other, Known::Nothing, {}, {}};
        for (const VersionStrings& strings : version)
            if (other.product.empty())
                other.product = OneLine(strings.productName);
        return other;
    }

    // The release's bytes, only where the program runs from a release: a
    // copy of the same DLL kept anywhere else proves nothing.
    const fs::path releaseDll = releaseFolder / DllItem;
    if (IsReleaseFolder(releaseFolder) && !disk::IsSameEntry(releaseDll, dll) && disk::SameContent(dll, releaseDll))
        return {Whose::Moxi, Known::Bytes, {}, {}};
    if (record)
        return {Whose::Other, Known::Nothing, {}, {}};

    // Nothing tells: the data folder does, as it did before records.
    if (disk::EntryExists(KeptDllPath(gameBinDir)) ||
        (disk::EntryExists(moxiDocsDir) && !disk::IsSameEntry(releaseFolder / DataItem, moxiDocsDir)))
        return {Whose::Moxi, Known::DataFolder, {}, {}};
    return {Whose::Other, Known::Nothing, {}, {}};
}

void RecordDll(const fs::path& gameBinDir)
{
    const fs::path dll = gameBinDir / DllItem;
    const std::string bytes = disk::ReadFileBytes(dll, MaxDllBytes + 1);
    if (bytes.size() > MaxDllBytes)
        return;
    std::string release;
    for (const VersionStrings& strings : ReadVersionStrings(dll))
        if (release.empty())
            release = OneLine(strings.productVersion);
    disk::WriteBytes(DllRecordPath(gameBinDir),
                     "MOXI installed the d3d11.dll beside this file; uninstalling MOXI removes both.\r\n"
                     "size = " + std::to_string(bytes.size()) + "\r\n" +
                     "sha256 = " + Sha256Hex(bytes) + "\r\n" +
                     "release = " + (release.empty() ? "unknown" : release) + "\r\n");
}

void ForgetDll(const fs::path& gameBinDir)
{
    const fs::path record = DllRecordPath(gameBinDir);
    if (disk::EntryExists(record))
        disk::Remove(record);
}

std::string LeftAloneLine(const fs::path& dll, const DllOwner& owner)
{
    if (owner.whose == DllOwner::Whose::NoFile)
        return "Leaving " + QuotedPathText(dll) + " in place: it is " + owner.what + ", not a DLL";
    const std::string whose = owner.product.empty() ? "" : " (\"" + owner.product + "\")";
    return "Leaving " + QuotedPathText(dll) + " in place: it is taken to be another program's DLL" + whose +
           ", not MOXI's";
}

void KeepForeignDll(const fs::path& gameBinDir, const fs::path& moxiDocsDir, const fs::path& releaseFolder,
                    bool simulate, InstallLog& log)
{
    const fs::path dll = gameBinDir / DllItem;
    const DllOwner owner = WhoseDll(gameBinDir, moxiDocsDir, releaseFolder);
    if (owner.whose == DllOwner::Whose::NoFile)
        throw InstallError(QuotedPathText(dll) + " is " + owner.what + ", not a DLL: move it out of the folder first");
    // MOXI's own DLL is replaced.
    if (owner.whose != DllOwner::Whose::Other)
        return;

    const fs::path kept = KeptDllPath(gameBinDir);
    if (disk::EntryExists(kept))
        throw InstallError("Another program's DLL is kept already as " + QuotedPathText(kept) + ": move " +
                           QuotedPathText(dll) + " or that one out of the folder first");
    log.Warning("Keeping another program's DLL " + QuotedPathText(dll) + " as " + QuotedPathText(kept));
    if (simulate)
        log.Notice("Simulate: std::filesystem::rename");
    else
        disk::Rename(dll, kept);
}

void GiveBackForeignDll(const fs::path& gameBinDir, bool simulate, InstallLog& log)
{
    const fs::path kept = KeptDllPath(gameBinDir);
    if (!disk::EntryExists(kept))
        return;
    const fs::path dll = gameBinDir / DllItem;
    log.Info("Putting back another program's DLL " + QuotedPathText(kept) + " as " + QuotedPathText(dll));
    if (simulate)
        log.Notice("Simulate: std::filesystem::rename");
    else
        disk::Rename(kept, dll);
}

void KeptDllStays(const fs::path& gameBinDir, InstallLog& log)
{
    const fs::path kept = KeptDllPath(gameBinDir);
    if (disk::EntryExists(kept))
        log.Warning("Leaving the kept DLL " + QuotedPathText(kept) + " as it is: another program's DLL is at " +
                    QuotedPathText(gameBinDir / DllItem));
}
