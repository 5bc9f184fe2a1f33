#include "safetynet/journalrecord.h"

#include <fstream>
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
    if (!(bytes << in.rdbuf()) && fs::file_size(file, error) != 0)
        return {};
    return ContentProof(bytes.str());
}

bool IsProvenBy(const fs::path& path, const std::string& proof)
{
    if (proof.empty())
        return false;
    if (proof[0] == 'i')
        return IdentityProof(path) == proof;
    if (proof[0] != 'h')
        return false;
    // The size first: most files that are not the one differ in it.
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || !fs::is_regular_file(fs::symlink_status(path, error)) ||
        !proof.starts_with(SizeTag(size)))
        return false;
    return FileContentProof(path) == proof;
}

} // namespace disk
