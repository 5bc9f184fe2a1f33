#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    // As ReadWineRegistryValue below, from the text read. A file that cannot
    // be read holds no key.
    std::optional<std::vector<std::uint8_t>> Value(std::u16string_view key, std::u16string_view name) const;

private:
    struct Header {
        std::u16string name;
        std::size_t body; // where its lines start
    };
    static std::optional<std::u16string> HeaderName(std::string_view line);
    void Read(const std::string& endings) const;
    const std::vector<Header>& PossibleHeaders(const std::string& endings) const;
    std::vector<Header> HeadersAt(const std::vector<std::size_t>& brackets) const;
    std::optional<std::size_t> SectionBody(std::u16string_view key) const;

    std::filesystem::path file;
    mutable bool read = false;
    mutable std::optional<std::string> text;
    // The headers that may be a key's, by the endings looked for: both views
    // of the game's key end alike and share one look.
    mutable std::map<std::string, std::vector<Header>> possibleHeaders;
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
