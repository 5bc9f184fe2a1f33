#pragma once

#include <filesystem>
#include <string>

// The name of the account that owns an entry (links not followed), for
// messages that tell the player whose a file or folder is; empty when it
// cannot be told. Exactly one implementation is linked:
// posix/posixowneraccount.cpp or win32/win32owneraccount.cpp.
namespace disk::primitives {

std::string OwnerAccountName(const std::filesystem::path& path);

} // namespace disk::primitives
