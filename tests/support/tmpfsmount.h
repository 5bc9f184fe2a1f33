#pragma once

#ifdef __linux__

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

// A small tmpfs mounted on a folder for the lifetime of this object: a disk
// that runs full, or one that refuses every change once remounted read-only.
// Mounting needs root (CAP_SYS_ADMIN); where it is refused, Mounted() is
// false and WhyNot() says why, for GTEST_SKIP. The file system is unmounted
// when the object goes, whatever happened (lazily if something still holds
// it), so declare it after the folder that holds it.
class TmpfsMount {
public:
    // options as for mount -o, for example "size=64k".
    TmpfsMount(const std::filesystem::path& folder, const std::string& options) : folder(folder)
    {
        std::filesystem::create_directories(folder);
        if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            mounted = true;
            return;
        }
        const int error = errno;
        reason = "cannot mount a tmpfs on " + folder.string() + ": " + std::strerror(error);
        if (error == EPERM || error == EACCES)
            reason += " (mounting needs root or CAP_SYS_ADMIN)";
    }
    ~TmpfsMount()
    {
        if (mounted && umount(folder.c_str()) != 0)
            umount2(folder.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return mounted; }
    const std::string& WhyNot() const { return reason; }

    // From now on every change on it fails with EROFS. False (with WhyNot())
    // when the system refuses.
    bool RemountReadOnly()
    {
        if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0)
            return true;
        reason = "cannot remount " + folder.string() + " read-only: " + std::strerror(errno);
        return false;
    }

private:
    std::filesystem::path folder;
    bool mounted = false;
    std::string reason;
};

#endif
