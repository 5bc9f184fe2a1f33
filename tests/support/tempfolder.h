/*
 * Claims a randomly named directory on construction, builds paths inside it on request, and
 * deletes the tree on destruction.
 */
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes away.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            root = base / ("moxi-test-" + std::to_string(random()));
            // False means the name already exists, so another number is drawn; a real error throws
            // and ends the loop.
            if (std::filesystem::create_directory(root))
                break;
        }
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // Gives the owner's bits back to the root folder alone: without write permission there,
        // its entries could not be removed.
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return root; }
    // An absolute argument replaces root instead of extending it.
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return root / relative; }

private:
    std::filesystem::path root;
};
