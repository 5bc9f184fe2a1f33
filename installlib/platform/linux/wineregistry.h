#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/filebuffer.h"
#include "platform/linux/headerlook.h"
#include "platform/linux/helperthread.h"

// Wine keeps a prefix's registry as text: system.reg (HKEY_LOCAL_MACHINE),
// user.reg (HKEY_CURRENT_USER). Each key is a section
//     [Software\\Maxis\\The Sims 4] 1797385810
// followed by its values
//     "Install Dir"="C:\\Games\\The Sims 4\\"
// in Wine's escaped notation: \\ \" \n \t ..., \ooo octal and \xhhhh for
// every character outside ASCII. Other types are written as
// str(2):"...", dword:0000002a or hex(1):43,00,... (continued over lines
// ending in a backslash).

// A prefix's registry file is a few megabytes; reading stops at this bound,
// and what follows counts as not there.
inline constexpr std::size_t MaxRegistryFileBytes = std::size_t{64} << 20;

// A registry file read once, for as many questions as follow: a prefix's
// system.reg answers both registry views, the drive scan and the library
// check from one read.
class WineRegistryFile {
public:
    // The file is read at the first question.
    explicit WineRegistryFile(std::filesystem::path file);
    WineRegistryFile(WineRegistryFile&&) = default;
    WineRegistryFile& operator=(WineRegistryFile&&) = default;
    // Leaves its memory to the next file read when a RegistrySearch lives
    // on this thread.
    ~WineRegistryFile();

    // As ReadWineRegistryValue below, from the text read. A file that cannot
    // be read holds no key.
    std::optional<std::vector<std::uint8_t>> Value(std::u16string_view key, std::u16string_view name) const;

    // Lets the text go and keeps the answers given: a question asked again
    // is answered from memory, another reads the file again. For a file
    // kept in case it is needed, whose questions have been asked.
    void KeepAnswersOnly();

private:
    void Read(const std::string& endings) const;
    void Keep(std::size_t read, const std::string& endings, std::vector<PossibleHeader> headers) const;
    const std::vector<PossibleHeader>& PossibleHeaders(const std::string& endings) const;
    std::optional<std::size_t> SectionBody(std::u16string_view key) const;
    std::optional<std::vector<std::uint8_t>> Look(std::u16string_view key, std::u16string_view name) const;
    void PassOnMemory();

    std::string_view Text() const { return {bytes.Data(), length}; }

    std::filesystem::path file;
    mutable bool read = false;
    mutable bool readable = false;
    // The text is the first `length` bytes; what follows is left over from
    // a larger file read into the same memory before.
    mutable FileBuffer bytes;
    mutable std::size_t length = 0;
    // The headers that may be a key's, by the endings looked for: both views
    // of the game's key end alike and share one look.
    mutable std::map<std::string, std::vector<PossibleHeader>> possibleHeaders;
    // Every answer given, by key and value name as asked.
    mutable std::map<std::pair<std::u16string, std::u16string>, std::optional<std::vector<std::uint8_t>>> answers;
};

// While one lives on a thread, the registry files read on that thread share
// what makes reading many of them cheap, as finding the game's prefix reads
// every candidate's system.reg:
// - memory: a file no longer needed (a prefix that did not hold the game)
//   leaves its memory to the next one read, which then needs no fresh pages;
// - a helper thread, started at the first large file where the machine has
//   a second processor, that reads the second part of each large file while
//   the first part is read.
// When it ends, the memory left over is freed and the helper stops.
class RegistrySearch {
public:
    RegistrySearch();
    ~RegistrySearch();
    RegistrySearch(const RegistrySearch&) = delete;
    RegistrySearch& operator=(const RegistrySearch&) = delete;

private:
    friend class WineRegistryFile;
    HelperThread& Helper();

    RegistrySearch* outer;
    FileBuffer spare;
    std::optional<HelperThread> helper;
};

// The data of a value exactly as the registry holds it, as RegQueryValueExW
// would return it: a string's UTF-16LE units with its NUL, the bytes of a
// hex(...) value, the four bytes of a dword. Key and value names compare
// without regard to ASCII case, as Windows compares them; the empty name is
// the key's default value (@). Absent when the file, the key or the value
// is missing or the value cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWineRegistryValue(const std::filesystem::path& file,
                                                               std::u16string_view key,
                                                               std::u16string_view name);
