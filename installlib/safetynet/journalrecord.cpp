/*
 * Makes the text proofs that tie a journal record to a file on the disk and checks them again. The
 * first letter of a proof picks the check: "i" and "h" proofs are made anew from the disk and
 * compared as text, so maker and check must keep one form, while a "b" proof is taken apart. An
 * empty proof means the file could not be identified.
 */
#include "safetynet/journalrecord.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "disk/primitives.h"
#include "text/sha256.h"

namespace fs = std::filesystem;

namespace disk {

namespace {

// "h<size>:", how a content proof starts.
std::string SizeTag(std::uintmax_t size)
{
    std::string tag(1, 'h');
    tag.append(std::to_string(size));
    tag.push_back(':');
    return tag;
}

} // namespace

std::string IdentityProof(const fs::path& path)
{
    const std::string identity = primitives::EntryIdentity(path);
    // A bare "i" would match every other entry without an identity.
    if (identity.empty())
        return {};
    std::string proof(1, 'i');
    proof.append(identity);
    return proof;
}

std::string ContentProof(std::string_view bytes) { return SizeTag(bytes.size()) + Sha256Hex(bytes); }

std::string FileContentProof(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error)))
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream bytes;
    // Streaming an empty file sets the fail bit too, so only a size other than 0 makes this a
    // failed read.
    if (!(bytes << in.rdbuf()) && fs::file_size(file, error) != 0)
        return {};
    return ContentProof(bytes.str());
}

namespace {

// "b<inode>:<time>": the entry has that inode and was made by that time.
bool IsBornBy(const fs::path& path, const std::string& proof)
{
    const auto colon = proof.find(':');
    const std::optional<primitives::EntryBirth> birth = primitives::BirthOf(path);
    if (colon == std::string::npos || !birth)
        return false;
    std::uint64_t inode = 0;
    std::int64_t madeBy = 0;
    const char* const end = proof.data() + proof.size();
    // Both numbers must fill their fields: "b12:900" fits inode 12 made at 850, but not at 901,
    // when the inode was given out again.
    const auto [inodeEnd, inodeError] = std::from_chars(proof.data() + 1, proof.data() + colon, inode);
    const auto [timeEnd, timeError] = std::from_chars(proof.data() + colon + 1, end, madeBy);
    return inodeError == std::errc() && inodeEnd == proof.data() + colon && timeError == std::errc() &&
           timeEnd == end && birth->inode == inode && birth->madeAt <= madeBy;
}

} // namespace

bool IsProvenBy(const fs::path& path, const std::string& proof)
{
    if (proof.empty())
        return false;
    if (proof[0] == 'i')
        return IdentityProof(path) == proof;
    if (proof[0] == 'b')
        return IsBornBy(path, proof);
    if (proof[0] != 'h')
        return false;
    // The size first: most files that are not the one differ in it.
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // The colon in the tag keeps size 12 ("h12:") from matching "h123:...".
    if (error || !fs::is_regular_file(fs::symlink_status(path, error)) ||
        !proof.starts_with(SizeTag(size)))
        return false;
    return FileContentProof(path) == proof;
}

} // namespace disk
