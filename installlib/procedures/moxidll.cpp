/*
 * Decides whether the d3d11.dll in the game's binary folder is MOXI's, and keeps the text record
 * that makes this answer exact. RecordDll stores the size and digest of the DLL it finds, so it
 * must run after that DLL is in place; WhoseDll reads the record back, hashes the DLL and turns to
 * weaker evidence only when the two disagree or no record can be used. No state stays in memory
 * between calls: each answer comes from the disk as it is then.
 */
#include "procedures/moxidll.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>

#include "disk/disk.h"
#include "platform/versioninfo.h"
#include "procedures/foreigndll.h"
#include "procedures/install.h"
#include "text/asciicase.h"
#include "text/pathtext.h"
#include "text/sha256.h"
#include "text/unicode.h"

namespace fs = std::filesystem;

namespace {

// A record is a few lines; a DLL larger than this is no DLL of MOXI's.
constexpr std::size_t MaxRecordBytes = 4096;
// 256 << 20 is 268435456 bytes; the shift is done in std::size_t, and the result still fits one of
// 32 bits.
constexpr std::size_t MaxDllBytes = std::size_t{256} << 20;

// The digest is 64 lower-case hex digits, since ParseRecord takes no other form; Sha256Hex must
// give the same form for a match.
struct Record {
    std::uint64_t size = 0;
    std::string sha256;
};

// "key = value" lines; the size and the digest must both be there and well
// formed, anything else makes no record.
std::optional<Record> ParseRecord(const std::string& text)
{
    // Optionals tell a missing line from "size = 0", which is well formed. Of two well-formed
    // lines with one key the later wins; a malformed one changes nothing.
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // RecordDll ends its lines with CR LF and getline cuts at LF only: a CR left behind would
        // fail the digit and length checks below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto is = line.find(" = ");
        if (is == std::string::npos)
            continue;
        const std::string key = line.substr(0, is);
        const std::string value = line.substr(is + 3);
        // Twelve digits make at most 999999999999, so std::stoull cannot overflow; the digit test
        // also keeps out the signs and leading blanks that it would accept.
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
    if (!disk::EntryExists(record) || disk::IsDirectory(record))
        return std::nullopt;
    // Asking for one byte over the limit tells a record of exactly 4096 bytes, which is accepted,
    // from a longer one.
    const std::string text = disk::ReadFileBytes(record, MaxRecordBytes + 1);
    if (text.size() > MaxRecordBytes)
        return std::nullopt;
    return ParseRecord(text);
}

bool MatchesRecord(const fs::path& dll, const Record& record)
{
    // Checked before the cast and the + 1 below: a record may claim up to 999999999999 bytes,
    // which would be cut short in a 32-bit std::size_t.
    if (record.size > MaxDllBytes)
        return false;
    // The extra byte exposes a DLL that is longer than recorded. With a differing size the digest
    // is not computed at all.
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

DllOwner WhoseDll(const fs::path& gameBinDir, const fs::path& moxiDocsDir, const fs::path& releaseFolder)
{
    using Whose = DllOwner::Whose;
    using Known = DllOwner::Known;
    const fs::path dll = gameBinDir / DllItem;
    if (!disk::EntryExists(dll))
        return {};
    // A folder, or a link that leads nowhere, is no DLL at all.
    if (disk::IsDirectory(dll) || !disk::Exists(dll))
        return {Whose::Other, Known::Nothing, {}};

    // A record that does not match settles nothing yet: the DLL may still be MOXI's by the next
    // two tests. Its presence counts again further down.
    const std::optional<Record> record = ReadRecord(gameBinDir);
    if (record && MatchesRecord(dll, *record))
        return {Whose::Moxi, Known::Record, {}};

    // When the release is unpacked in the binary folder itself, both paths are one file, which
    // would always equal itself and prove nothing.
    const fs::path releaseDll = releaseFolder / DllItem;
    if (disk::Exists(releaseDll) && !disk::IsSameEntry(releaseDll, dll) && disk::SameContent(dll, releaseDll))
        return {Whose::Moxi, Known::Bytes, {}};

    const std::vector<VersionStrings> version = ReadVersionStrings(dll);
    if (std::any_of(version.begin(), version.end(), IsMoxisVersion))
        return {Whose::Moxi, Known::VersionResource, {}};
    // A mismatched record alone is enough here: if it says 5000 bytes and the DLL has 6000 and no
    // version resource, the DLL is another's, with an empty product name. A malformed record was
    // already dropped by ReadRecord and does not count.
    if (record || !version.empty()) {
        DllOwner other{Whose::Other, Known::Nothing, {}};
        for (const VersionStrings& strings : version)
            if (other.product.empty())
                other.product = OneLine(strings.productName);
        return other;
    }

    // Nothing tells: the data folder does, as it did before records.
    if (disk::EntryExists(KeptDllPath(gameBinDir)) ||
        (disk::EntryExists(moxiDocsDir) && !disk::IsSameEntry(releaseFolder / DataItem, moxiDocsDir)))
        return {Whose::Moxi, Known::DataFolder, {}};
    return {Whose::Other, Known::Nothing, {}};
}

void RecordDll(const fs::path& gameBinDir)
{
    const fs::path dll = gameBinDir / DllItem;
    const std::string bytes = disk::ReadFileBytes(dll, MaxDllBytes + 1);
    if (bytes.size() > MaxDllBytes)
        return;
    // OneLine turns control characters into blanks, so a version text cannot start a new line that
    // ParseRecord would read as a size or digest.
    std::string release;
    for (const VersionStrings& strings : ReadVersionStrings(dll))
        if (release.empty())
            release = OneLine(strings.productVersion);
    // The keys and the " = " between must stay as ParseRecord expects them. It skips the opening
    // sentence and the release line, which are for people.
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
    const std::string whose = owner.product.empty() ? "" : " (\"" + owner.product + "\")";
    return "Leaving " + QuotedPathText(dll) + " in place: it is taken to be another program's DLL" + whose +
           ", not MOXI's";
}
