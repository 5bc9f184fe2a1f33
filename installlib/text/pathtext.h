#pragma once

#include <filesystem>
#include <string>

// A path as it appears in messages: its UTF-8 text, native separators,
// nothing added (no quotes, unlike operator<< on a path).
inline std::string PathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path's text in double quotes, as messages show paths. Built piece by
// piece: GCC 12 at -O3 warns wrongly (-Wrestrict) about "\"" + text + "\"".
inline std::string QuotedPathText(const std::filesystem::path& path)
{
    std::string quoted = "\"";
    quoted += PathText(path);
    quoted += '"';
    return quoted;
}

// The reverse: a path from UTF-8 text.
inline std::filesystem::path PathFromText(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
