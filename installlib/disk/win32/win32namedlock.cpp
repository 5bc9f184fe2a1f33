// A named mutex in the logon session's namespace ("Local\"): elevated runs
// and runs without elevation of the same session see the same one. It
// exists only while a process holds a handle to it, and only the lock's
// holder keeps one, so finding it there means another run holds the lock.

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "disk/namedlock.h"

namespace {

class MutexLock final : public disk::primitives::NamedLock {
public:
    explicit MutexLock(HANDLE mutex) : mutex(mutex) {}
    ~MutexLock() override { CloseHandle(mutex); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    HANDLE mutex;
};

} // namespace

std::unique_ptr<disk::primitives::NamedLock> disk::primitives::NamedLock::Take(const std::string& name)
{
    const std::wstring wide = L"Local\\" + std::wstring(name.begin(), name.end());
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    const DWORD error = GetLastError();
    if (mutex != nullptr && error != ERROR_ALREADY_EXISTS)
        return std::make_unique<MutexLock>(mutex);
    if (mutex != nullptr)
        CloseHandle(mutex);
    // One that an elevated run made cannot be opened without elevation: it
    // is there all the same.
    if (mutex != nullptr || error == ERROR_ACCESS_DENIED)
        return nullptr;
    throw std::filesystem::filesystem_error("cannot take the lock " + name,
                                            std::error_code(static_cast<int>(error), std::system_category()));
}
