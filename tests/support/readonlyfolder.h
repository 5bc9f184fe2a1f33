#pragma once

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

// Makes a folder refuse every change (new, removed or renamed entries) for
// the lifetime of this object. Permission bits do not stop root, so as root
// the folder gets the immutable attribute (chattr +i) instead. Where neither
// works, Active() is false and WhyNot() says why, for GTEST_SKIP.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder) : folder(folder)
    {
#ifdef _WIN32
        reason = "Windows has no folder attribute that refuses new files";
#else
        namespace fs = std::filesystem;
        if (geteuid() != 0) {
            fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            how = How::Permissions;
            return;
        }
        if (SetImmutable(true))
            how = How::Immutable;
        else
            reason = "running as root, and the file system refuses the immutable attribute";
#endif
    }
    ~ReadOnlyFolder()
    {
#ifndef _WIN32
        std::error_code ignored;
        if (how == How::Permissions)
            std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        else if (how == How::Immutable)
            SetImmutable(false);
#endif
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Active() const { return how != How::None; }
    const std::string& WhyNot() const { return reason; }

private:
#ifndef _WIN32
    bool SetImmutable(bool on)
    {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return done;
    }
#endif

    enum class How { None, Permissions, Immutable };
    std::filesystem::path folder;
    How how = How::None;
    std::string reason;
};
