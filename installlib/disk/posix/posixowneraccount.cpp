/*
 * Names the owner of the entry itself, links not followed: account name, else numeric id, else
 * empty when lstat fails.
 */
#include <pwd.h>
#include <sys/stat.h>

#include <vector>

#include "disk/owneraccount.h"

std::string disk::primitives::OwnerAccountName(const std::filesystem::path& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return {};
    // pw_name points into this buffer, which must outlive the copy returned.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        return found->pw_name;
    // Without a passwd entry, uid 1001 gives "1001".
    return std::to_string(info.st_uid);
}
