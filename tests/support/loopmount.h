#pragma once

#ifdef __linux__

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A small ext4 file system with blocks of a chosen size, made in an image
// file and loop-mounted on a folder for the lifetime of this object: a
// drive whose clusters differ from those of the temporary folder's. Making
// and mounting it needs root, mkfs.ext4 and a loop device; where any is
// missing, Mounted() is false and WhyNot() says why, for GTEST_SKIP. The
// file system is unmounted when the object goes (lazily if something still
// holds it), so declare it after the folder that holds it.
class LoopMount {
public:
    // `options` go to mkfs.ext4 as they stand ("-I 128": inodes too small
    // to keep when each file was made).
    LoopMount(const std::filesystem::path& image, const std::filesystem::path& folder, unsigned blockBytes,
              unsigned kibibytes, const std::string& options = {})
        : folder(folder)
    {
        if (geteuid() != 0) {
            reason = "making and mounting a file system with " + std::to_string(blockBytes) +
                     "-byte blocks needs root";
            return;
        }
        std::filesystem::create_directories(folder);
        // -m 0: no blocks kept for root, so that what is free is what the
        // program may write.
        const std::string make = "mkfs.ext4 -q -F -m 0 -b " + std::to_string(blockBytes) + " " + options + " " + Quoted(image) + " " +
                                 std::to_string(kibibytes) + "k >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            reason = "mkfs.ext4 cannot make " + image.string() + " (is e2fsprogs there?)";
            return;
        }
        const std::string mountIt = "mount -o loop " + Quoted(image) + " " + Quoted(folder) + " >/dev/null 2>&1";
        if (std::system(mountIt.c_str()) != 0) {
            reason = "cannot loop-mount " + image.string() + " on " + folder.string() + " (no loop device?)";
            return;
        }
        mounted = true;
    }
    ~LoopMount()
    {
        // The loop device goes with the mount (mount -o loop clears it).
        if (mounted && umount(folder.c_str()) != 0)
            umount2(folder.c_str(), MNT_DETACH);
    }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    bool Mounted() const { return mounted; }
    const std::string& WhyNot() const { return reason; }

private:
    std::filesystem::path folder;
    bool mounted = false;
    std::string reason;

    static std::string Quoted(const std::filesystem::path& path)
    {
        std::string quoted = "'";
        for (const char c : path.string())
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
};

#endif
