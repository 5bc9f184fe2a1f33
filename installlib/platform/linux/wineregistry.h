#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/regularfile.h"

// Wine keeps a prefix's registry as text: system.reg (HKEY_LOCAL_MACHINE),
// user.reg (HKEY_CURRENT_USER). Each key is a section
//     [Software\\Maxis\\The Sims 4] 1797385810
// followed by its values
//     "Install Dir"="C:\\Games\\The Sims 4\\"
// in Wine's escaped notation: \\ \" \n \t ..., \ooo octal and \xhhhh for
// every character outside ASCII. Other types are written as
// str(2):"...", dword:0000002a or hex(1):43,00,... (continued over lines
// ending in a backslash).

// A used prefix's system.reg is a few megabytes; the bound leaves room many
// times over. A larger file is not read and holds no key.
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

    // Why the file was not read, once a question has been asked; absent
    // when it was read or no question has been asked.
    std::optional<RegularFile::Refusal> Refusal() const { return refusal; }

private:
    std::filesystem::path file;
    mutable bool read = false;
    mutable std::optional<std::string> text;
    mutable std::optional<RegularFile::Refusal> refusal;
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
