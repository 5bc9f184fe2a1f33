#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "text/unicode.h"

// A path as it appears in messages and fields: its UTF-8 text, native
// separators, nothing added (no quotes, unlike operator<< on a path). A name
// that is no valid text (bytes that are no UTF-8 on Linux, a lone surrogate
// on Windows) shows U+FFFD in those places, so the text is always valid
// UTF-8. The disk keeps the real name: this text is for people, and turned
// back into a path it may name another file.
inline std::string PathText(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::wstring& native = path.native();
    return Utf8FromUtf16WithReplacement(std::u16string(native.begin(), native.end()));
#else
    return ValidUtf8(path.native());
#endif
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

// A path from UTF-16 text (the registry's, the shell's). On Windows the
// units become the path unchanged, with no conversion, whatever they hold.
// On Linux the text becomes UTF-8; text with a lone surrogate can name no
// file there and gives none.
inline std::optional<std::filesystem::path> PathFromUtf16(std::u16string_view text)
{
#ifdef _WIN32
    return std::filesystem::path(std::wstring(text.begin(), text.end()));
#else
    const auto utf8 = Utf8FromUtf16(text);
    if (!utf8)
        return std::nullopt;
    return PathFromText(*utf8);
#endif
}

// Whether `path` is `folder` or lies inside it, by the text alone (no ".."
// that leads out); never for an empty one.
inline bool IsAtOrUnder(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    if (folder.empty() || path.empty())
        return false;
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}
