#include "safetynet/journalrecord.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "disk/primitives.h"
#include "text/sha256.h"

namespace fs = std::filesystem;

namespace disk {

std::string IdentityProof(const fs::path& path)
{
    const std::string identity = primitives::EntryIdentity(path);
    return identity.empty() ? std::string() : "i" + identity;
}

std::string ContentProof(std::string_view bytes) { return "h" + std::to_string(bytes.size()) + ":" + Sha256Hex(bytes); }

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
        !proof.starts_with("h" + std::to_string(size) + ":"))
        return false;
    return FileContentProof(path) == proof;
}

} // namespace disk
