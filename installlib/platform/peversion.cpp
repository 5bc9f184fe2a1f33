// The version resource of a PE file, read from its resource tree, on both
// systems: not by the Windows loader's GetFileVersionInfoW, which under Wine
// answers for any file named d3d11.dll with the version of Wine's own
// d3d11.dll. The file may be anyone's: every offset and length is checked
// against what was read, the tree is walked to its three fixed levels only,
// and no read is larger than a version resource can be (64 KiB).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/littleendian.h"
#include "platform/versioninfo.h"

#ifdef _WIN32
#include <fstream>
#else
#include "platform/linux/regularfile.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t ResourceTypeVersion = 16; // RT_VERSION
constexpr std::uint32_t VersionInfoId = 1;         // VS_VERSION_INFO
constexpr std::size_t MaxSections = 96;            // the loader's own limit
constexpr std::size_t MaxDirectoryEntries = 4096;
constexpr std::size_t MaxVersionBytes = 0xFFFF;    // its length is 16 bits

struct Section {
    std::uint32_t address;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// The file, opened for reading: on Linux only a regular file (a pipe named
// like a DLL would never end).
#ifdef _WIN32
class OpenFile {
public:
    static std::optional<OpenFile> Open(const fs::path& file)
    {
        OpenFile opened;
        opened.in.open(file, std::ios::binary);
        if (!opened.in)
            return std::nullopt;
        return opened;
    }

    std::optional<std::string> ReadAt(std::uint64_t offset, std::size_t count)
    {
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        std::string bytes(count, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(count));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return bytes;
    }

private:
    std::ifstream in;
};
#else
using OpenFile = RegularFile;
#endif

class PeFile {
public:
    explicit PeFile(OpenFile file) : file(std::move(file)) {}

    // Exactly `count` bytes at `offset`, or none.
    std::optional<std::string> Read(std::uint64_t offset, std::size_t count)
    {
        auto bytes = file.ReadAt(offset, count);
        if (!bytes || bytes->size() != count)
            return std::nullopt;
        return bytes;
    }

    // Where in the file the image's address `rva` lies, with how many bytes
    // of the section follow it there.
    std::optional<std::pair<std::uint64_t, std::uint32_t>> FileOffset(std::uint32_t rva) const
    {
        for (const Section& section : sections)
            if (rva >= section.address && rva - section.address < section.rawSize)
                return std::pair{std::uint64_t{section.rawOffset} + (rva - section.address),
                                 section.rawSize - (rva - section.address)};
        return std::nullopt;
    }

    OpenFile file;
    std::vector<Section> sections;
};

// The resource directory's RVA and the sections, from the headers.
std::optional<std::uint32_t> ReadHeaders(PeFile& pe)
{
    const auto dos = pe.Read(0, 64);
    if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z')
        return std::nullopt;
    const std::uint32_t peAt = Little(*dos, 0x3C, 4);
    const auto header = pe.Read(peAt, 24);
    if (!header || header->compare(0, 4, std::string("PE\0\0", 4)) != 0)
        return std::nullopt;
    const std::size_t sectionCount = Little(*header, 6, 2);
    const std::size_t optionalSize = Little(*header, 20, 2);
    if (sectionCount > MaxSections)
        return std::nullopt;
    const auto optional = pe.Read(std::uint64_t{peAt} + 24, optionalSize);
    if (!optional || optionalSize < 2)
        return std::nullopt;
    // The data directories follow the fields of PE32 (0x10B) or PE32+ (0x20B).
    const std::uint32_t magic = Little(*optional, 0, 2);
    const std::size_t countAt = magic == 0x20B ? 108 : magic == 0x10B ? 92 : 0;
    if (countAt == 0 || optionalSize < countAt + 4)
        return std::nullopt;
    const std::size_t directories = Little(*optional, countAt, 4);
    const std::size_t resourceAt = countAt + 4 + 2 * 8; // the third directory
    if (directories < 3 || optionalSize < resourceAt + 8)
        return std::nullopt;
    const std::uint32_t resourceRva = Little(*optional, resourceAt, 4);
    if (resourceRva == 0)
        return std::nullopt;

    const auto table = pe.Read(std::uint64_t{peAt} + 24 + optionalSize, sectionCount * 40);
    if (!table)
        return std::nullopt;
    for (std::size_t i = 0; i < sectionCount; ++i)
        pe.sections.push_back({Little(*table, i * 40 + 12, 4), Little(*table, i * 40 + 16, 4),
                               Little(*table, i * 40 + 20, 4)});
    return resourceRva;
}

struct DirectoryEntry {
    std::uint32_t name; // an ID, or (high bit) the offset of a name
    std::uint32_t offset;
    bool IsDirectory() const { return (offset & 0x80000000u) != 0; }
    std::uint32_t Target() const { return offset & 0x7FFFFFFFu; }
};

// The entries of the resource directory at `offset` within the tree.
std::optional<std::vector<DirectoryEntry>> ReadDirectory(PeFile& pe, std::uint64_t tree, std::uint32_t offset)
{
    const auto header = pe.Read(tree + offset, 16);
    if (!header)
        return std::nullopt;
    const std::size_t count = std::size_t{Little(*header, 12, 2)} + Little(*header, 14, 2);
    if (count > MaxDirectoryEntries)
        return std::nullopt;
    const auto table = pe.Read(tree + offset + 16, count * 8);
    if (!table)
        return std::nullopt;
    std::vector<DirectoryEntry> entries;
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back({Little(*table, i * 8, 4), Little(*table, i * 8 + 4, 4)});
    return entries;
}

// The bytes of the first version resource (VS_VERSION_INFO first), in its
// first language.
std::optional<std::string> VersionResource(PeFile& pe)
{
    const auto resourceRva = ReadHeaders(pe);
    if (!resourceRva)
        return std::nullopt;
    const auto tree = pe.FileOffset(*resourceRva);
    if (!tree)
        return std::nullopt;

    const auto types = ReadDirectory(pe, tree->first, 0);
    if (!types)
        return std::nullopt;
    std::optional<DirectoryEntry> type;
    for (const DirectoryEntry& entry : *types)
        if (entry.name == ResourceTypeVersion && entry.IsDirectory())
            type = entry;
    if (!type)
        return std::nullopt;

    const auto names = ReadDirectory(pe, tree->first, type->Target());
    if (!names || names->empty())
        return std::nullopt;
    DirectoryEntry name = names->front();
    for (const DirectoryEntry& entry : *names)
        if (entry.name == VersionInfoId)
            name = entry;
    if (!name.IsDirectory())
        return std::nullopt;

    const auto languages = ReadDirectory(pe, tree->first, name.Target());
    if (!languages || languages->empty() || languages->front().IsDirectory())
        return std::nullopt;
    const auto data = pe.Read(tree->first + languages->front().Target(), 16);
    if (!data)
        return std::nullopt;
    const auto at = pe.FileOffset(Little(*data, 0, 4));
    if (!at)
        return std::nullopt;
    const std::size_t size = std::min<std::size_t>({Little(*data, 4, 4), at->second, MaxVersionBytes});
    return pe.Read(at->first, size);
}

// One block of a version resource: wLength, wValueLength, wType, the key
// (UTF-16, NUL-terminated), the value and the child blocks, each part
// aligned to 4 bytes.
struct Block {
    std::size_t length;
    std::u16string key;
    std::string_view rest; // after the key: a text value, however its length is counted
    std::string_view children;
};

constexpr std::size_t Aligned(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

std::optional<Block> ReadBlock(std::string_view bytes)
{
    if (bytes.size() < 6)
        return std::nullopt;
    const std::size_t length = Little(bytes, 0, 2);
    if (length < 6 || length > bytes.size())
        return std::nullopt;
    bytes = bytes.substr(0, length);
    Block block{length, {}, {}, {}};
    std::size_t at = 6;
    for (;; at += 2) {
        if (at + 2 > length)
            return std::nullopt;
        const auto unit = static_cast<char16_t>(Little(bytes, at, 2));
        if (unit == 0)
            break;
        block.key += unit;
    }
    const std::size_t valueAt = std::min(Aligned(at + 2), length);
    const std::size_t valueLength = Little(bytes, 2, 2) * (Little(bytes, 4, 2) == 1 ? 2 : 1);
    const std::size_t valueEnd = std::min(valueAt + valueLength, length);
    block.rest = bytes.substr(valueAt);
    block.children = bytes.substr(std::min(Aligned(valueEnd), length));
    return block;
}

// The blocks one after another in `bytes`.
std::vector<Block> Children(std::string_view bytes)
{
    std::vector<Block> blocks;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto block = ReadBlock(bytes.substr(at));
        if (!block)
            break;
        blocks.push_back(*block);
        at += Aligned(block->length);
    }
    return blocks;
}

// A text value up to its NUL.
std::u16string Text(std::string_view bytes)
{
    std::u16string text;
    for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2) {
        const auto unit = static_cast<char16_t>(Little(bytes, at, 2));
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

} // namespace

std::vector<VersionStrings> ReadVersionStrings(const fs::path& file)
{
    auto opened = OpenFile::Open(file);
    if (!opened)
        return {};
    PeFile pe(std::move(*opened));
    const auto resource = VersionResource(pe);
    if (!resource)
        return {};
    const auto root = ReadBlock(*resource);
    if (!root || root->key != u"VS_VERSION_INFO")
        return {};

    std::vector<VersionStrings> tables;
    for (const Block& info : Children(root->children)) {
        if (info.key != u"StringFileInfo")
            continue;
        for (const Block& table : Children(info.children)) {
            VersionStrings strings;
            for (const Block& string : Children(table.children)) {
                if (string.key == u"ProductName")
                    strings.productName = Text(string.rest);
                else if (string.key == u"OriginalFilename")
                    strings.originalFilename = Text(string.rest);
                else if (string.key == u"ProductVersion")
                    strings.productVersion = Text(string.rest);
            }
            if (!strings.productName.empty() || !strings.originalFilename.empty() || !strings.productVersion.empty())
                tables.push_back(std::move(strings));
        }
    }
    return tables;
}
