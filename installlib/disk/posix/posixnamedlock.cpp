// An abstract Unix socket address: bound by one socket at a time, freed
// when the socket closes, also when the process is killed. It is seen by
// every process of the network namespace, whatever its account.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "disk/namedlock.h"

namespace {

class SocketLock final : public disk::primitives::NamedLock {
public:
    explicit SocketLock(int socket) : socket(socket) {}
    ~SocketLock() override { close(socket); }
    SocketLock(const SocketLock&) = delete;
    SocketLock& operator=(const SocketLock&) = delete;

private:
    int socket;
};

[[noreturn]] void Raise(const std::string& name, int error)
{
    throw std::filesystem::filesystem_error("cannot take the lock " + name,
                                            std::error_code(error, std::generic_category()));
}

} // namespace

std::unique_ptr<disk::primitives::NamedLock> disk::primitives::NamedLock::Take(const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The leading NUL makes the address abstract: no file anywhere.
    if (name.size() + 1 > sizeof address.sun_path)
        Raise(name, ENAMETOOLONG);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        Raise(name, errno);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(socket);
        if (error == EADDRINUSE)
            return nullptr;
        Raise(name, error);
    }
    return std::make_unique<SocketLock>(socket);
}
