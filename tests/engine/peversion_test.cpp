// A version resource whose blocks' lengths do not hold: read from the
// release DLL's bytes with one length changed. The reader takes no text
// from beyond a block's bytes, and what follows a block of a wrong length
// cannot be found.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/versioninfo.h"
#include "tempfolder.h"
#include "treesnapshot.h"
#include "versioneddlls.h"

namespace fs = std::filesystem;

namespace {

std::string Utf16(const std::string& ascii)
{
    std::string bytes;
    for (const char c : ascii)
        bytes += std::string{c, '\0'};
    return bytes;
}

std::size_t Number16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
}

void PutNumber16(std::string& bytes, std::size_t at, std::size_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Where a block starts: its wLength, wValueLength and wType come before its key.
std::size_t BlockOf(const std::string& dll, const std::string& key)
{
    const std::size_t at = dll.find(Utf16(key) + std::string(2, '\0'));
    return at == std::string::npos ? at : at - 6;
}

struct Lengths {
    std::size_t block;       // the changed block's start
    std::size_t tableEnd;    // the end of the string table that holds ProductName
    std::size_t resourceEnd; // the end of VS_VERSION_INFO
};

struct OverrunCase {
    const char* name;
    const char* key;      // the block changed
    std::size_t field;    // 0: wLength, 2: wValueLength
    std::function<std::size_t(const Lengths&)> value;
    const char16_t* productName;
    const char16_t* originalFilename;
    const char16_t* productVersion;
    bool none = false; // no string table read at all
};

TEST(VersionResource, BlockLengthsThatDoNotHold)
{
    const std::string dll = FileBytes(VersionedDll("versioned_moxi.dll"));
    Lengths lengths{};
    const std::size_t table = BlockOf(dll, "040904b0");
    const std::size_t root = BlockOf(dll, "VS_VERSION_INFO");
    ASSERT_NE(table, std::string::npos);
    ASSERT_NE(root, std::string::npos);
    lengths.tableEnd = table + Number16(dll, table);
    lengths.resourceEnd = root + Number16(dll, root);
    // The .rc's order: OriginalFilename, then ProductName, then ProductVersion.
    ASSERT_LT(BlockOf(dll, "OriginalFilename"), BlockOf(dll, "ProductName"));
    ASSERT_LT(BlockOf(dll, "ProductName"), BlockOf(dll, "ProductVersion"));

    const OverrunCase cases[] = {
        {"as built", "ProductName", 0, [&](const Lengths& l) { return Number16(dll, l.block); }, u"MOXI", u"d3d11.dll",
         u"1.2.3"},
        // The last block of the table runs past the table by two bytes:
        // the table's bytes end before it does.
        {"ProductName's block runs past its table", "ProductName", 0,
         [](const Lengths& l) { return l.tableEnd - l.block + 2; }, u"", u"d3d11.dll", u""},
        {"ProductName's block as long as a block can be", "ProductName", 0, [](const Lengths&) { return 0xFFFF; }, u"",
         u"d3d11.dll", u""},
        {"the root block runs past the resource", "VS_VERSION_INFO", 0,
         [](const Lengths& l) { return l.resourceEnd - l.block + 4; }, u"", u"", u"", true},
        {"ProductName's block ends inside its key", "ProductName", 0, [](const Lengths&) { return 6 + 8; }, u"",
         u"d3d11.dll", u""},
        // A value longer than its block is only its block's.
        {"ProductName's value runs past its block", "ProductName", 2, [](const Lengths&) { return 0x7FFF; },
         u"MOXI", u"d3d11.dll", u"1.2.3"},
    };
    for (const OverrunCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = dll;
        lengths.block = BlockOf(bytes, c.key);
        ASSERT_NE(lengths.block, std::string::npos);
        PutNumber16(bytes, lengths.block + c.field, c.value(lengths));
        TempFolder temp;
        PutFile(temp / "d3d11.dll", bytes);

        const auto tables = ReadVersionStrings(temp / "d3d11.dll");
        if (c.none) {
            EXPECT_TRUE(tables.empty());
            continue;
        }
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].productName, c.productName);
        EXPECT_EQ(tables[0].originalFilename, c.originalFilename);
        EXPECT_EQ(tables[0].productVersion, c.productVersion);
    }
}

} // namespace
