#pragma once

#ifndef _WIN32

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A fresh folder on another file system than the temporary folder (/dev/shm,
// a tmpfs, where it is one), removed with everything in it when the object
// goes. Where there is none, Available() is false and WhyNot() says why, for
// GTEST_SKIP.
class OtherVolumeFolder {
public:
    OtherVolumeFolder()
    {
        namespace fs = std::filesystem;
        struct stat shm {};
        struct stat tmp {};
        if (stat("/dev/shm", &shm) != 0 || stat(fs::temp_directory_path().c_str(), &tmp) != 0) {
            reason = "/dev/shm is not available";
            return;
        }
        if (shm.st_dev == tmp.st_dev) {
            reason = "/dev/shm and " + fs::temp_directory_path().string() + " are on the same file system";
            return;
        }
        std::random_device random;
        for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
            const fs::path candidate = fs::path("/dev/shm") / ("moxi-test-" + std::to_string(random()));
            std::error_code error;
            if (fs::create_directory(candidate, error))
                root = candidate;
        }
        if (root.empty())
            reason = "cannot create a folder in /dev/shm";
    }
    ~OtherVolumeFolder()
    {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
    OtherVolumeFolder(const OtherVolumeFolder&) = delete;
    OtherVolumeFolder& operator=(const OtherVolumeFolder&) = delete;

    bool Available() const { return !root.empty(); }
    const std::string& WhyNot() const { return reason; }
    const std::filesystem::path& Path() const { return root; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return root / relative; }

private:
    std::filesystem::path root;
    std::string reason;
};

#endif
