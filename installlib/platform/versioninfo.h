#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The texts a Windows program file names itself by in its version resource
// (VS_VERSIONINFO, StringFileInfo), read from the file's PE resources on
// both systems, never by loading it.
struct VersionStrings {
    std::u16string productName;      // "ProductName"
    std::u16string originalFilename; // "OriginalFilename"
    std::u16string productVersion;   // "ProductVersion"
};

// One entry for each string table (language) of the file's version
// resource; empty when the file has none or cannot be read.
std::vector<VersionStrings> ReadVersionStrings(const std::filesystem::path& file);
