#pragma once

#include <memory>
#include <string>

// A lock that runs of the program know by a name, not by a file: no folder
// has to be made or be writable for it, so that runs of two accounts (root
// and the player, an elevated run and one without elevation) take the same
// one. The system lets it go when the process ends, however it ends.
// Exactly one implementation is linked: posix/posixnamedlock.cpp (an
// abstract socket address, seen by the whole machine) or
// win32/win32namedlock.cpp (a mutex in the logon session's namespace).
namespace disk::primitives {

class NamedLock {
public:
    virtual ~NamedLock() = default;
    // Takes the lock of that name (letters, digits, '-'); null while another
    // process holds it. Raises filesystem_error when the system cannot tell.
    static std::unique_ptr<NamedLock> Take(const std::string& name);
};

} // namespace disk::primitives
