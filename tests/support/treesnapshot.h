#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

// Everything under a folder, to compare a disk before and after a run: each
// entry's path relative to the folder (generic separators) with "dir", the
// file's bytes, or "link -> target". Links are recorded, never followed.
using TreeSnapshot = std::map<std::string, std::string>;

inline std::string FileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline TreeSnapshot SnapshotTree(const std::filesystem::path& root)
{
    TreeSnapshot tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto relative = entry.path().lexically_relative(root).generic_u8string();
        std::string& what = tree[std::string(relative.begin(), relative.end())];
        if (entry.is_symlink())
            what = "link -> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            what = "dir";
        else
            what = "file: " + FileBytes(entry.path());
    }
    return tree;
}

// Writes a file with these bytes, creating its folders.
inline void PutFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}
