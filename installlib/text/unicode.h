#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversions between the text forms paths take: UTF-16 (Windows, the
// registry) and UTF-8 (Linux names, messages, the fields). Either side may
// hold what the other cannot say: a lone surrogate, or bytes that are no
// UTF-8.

// UTF-16 as UTF-8; absent when the text holds a lone surrogate.
std::optional<std::string> Utf8FromUtf16(std::u16string_view text);

// UTF-16 as UTF-8, each lone surrogate shown as U+FFFD.
std::string Utf8FromUtf16WithReplacement(std::u16string_view text);

// Bytes as valid UTF-8: each ill-formed part (the longest start of a
// sequence that cannot be completed, or a single byte) becomes U+FFFD;
// valid text comes back unchanged.
std::string ValidUtf8(std::string_view bytes);

// UTF-8 as UTF-16, each ill-formed part shown as U+FFFD as ValidUtf8 shows it.
std::u16string Utf16FromUtf8(std::string_view bytes);
