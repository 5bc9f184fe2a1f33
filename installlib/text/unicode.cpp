/*
 * Converts between UTF-8 and UTF-16 by way of single code points. ConvertUtf16 joins surrogate
 * pairs and leaves a lone surrogate to its callback, which is how the strict and the replacing
 * conversion share one loop. DecodeUtf8 does not fail: it hands its callback valid code points or
 * U+FFFD, and the callback writes them out as UTF-8 or UTF-16.
 */
#include "text/unicode.h"

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Does not check its input: a surrogate or a value past U+10FFFF would be written as ill-formed
// UTF-8, so callers must have ruled those out.
void AppendUtf8(char32_t code, std::string& out)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: its top 4 bits, then 6 and 6.
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Converts, calling onLoneSurrogate for each unit that pairs with nothing;
// false from it stops the conversion.
template <typename OnLoneSurrogate>
bool ConvertUtf16(std::u16string_view text, std::string& out, OnLoneSurrogate onLoneSurrogate)
{
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
            // Each half carries 10 bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = U+1F600.
            AppendUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[at + 1] - 0xDC00), out);
            ++at;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // On false, out keeps what was converted so far; Utf8FromUtf16 drops it and returns
            // nullopt.
            if (!onLoneSurrogate(out))
                return false;
        } else {
            AppendUtf8(unit, out);
        }
    }
    return true;
}

// Decodes UTF-8, calling onCodePoint for each character; each ill-formed
// part (the longest start of a sequence that cannot be completed, or a
// single byte) comes as one U+FFFD.
template <typename OnCodePoint>
void DecodeUtf8(std::string_view bytes, OnCodePoint onCodePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t at = 0;
    while (at < bytes.size()) {
        const unsigned char lead = byte(at);
        if (lead < 0x80) {
            onCodePoint(lead);
            ++at;
            continue;
        }
        // The length of the sequence and the range of its second byte, which
        // rules out overlong forms, surrogates and code points past U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t code = 0;
        // Bytes that can start no sequence (80 to C1, F5 to FF) match none of these ranges and
        // leave length at 0.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            // E0 with a second byte below A0 would spell a code point under U+0800, which has a
            // shorter form.
            if (lead == 0xE0)
                low = 0xA0;
            // ED with A0 or more would spell a surrogate, D800 to DFFF.
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            // F0 with less than 90 would stay under U+10000.
            if (lead == 0xF0)
                low = 0x90;
            // F4 with 90 or more would pass U+10FFFF.
            if (lead == 0xF4)
                high = 0x8F;
        }
        std::size_t valid = length == 0 ? 0 : 1; // bytes of the sequence that fit so far
        // Also ends where the text does, so a sequence cut off there counts as incomplete.
        while (valid > 0 && valid < length && at + valid < bytes.size()) {
            const unsigned char next = byte(at + valid);
            const bool fits = valid == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            if (!fits)
                break;
            code = (code << 6) | (next & 0x3F);
            ++valid;
        }
        if (length != 0 && valid == length) {
            onCodePoint(code);
            at += length;
        } else {
            onCodePoint(Replacement);
            // The byte that did not fit is not skipped but read again as a possible lead: E2 82 41
            // gives one U+FFFD and then 'A'. At least one byte is consumed, so the loop ends.
            at += valid == 0 ? 1 : valid;
        }
    }
}

} // namespace

std::optional<std::string> Utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    if (!ConvertUtf16(text, out, [](std::string&) { return false; }))
        return std::nullopt;
    return out;
}

std::string Utf8FromUtf16WithReplacement(std::u16string_view text)
{
    std::string out;
    ConvertUtf16(text, out, [](std::string& soFar) {
        AppendUtf8(Replacement, soFar);
        return true;
    });
    return out;
}

std::string ValidUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // Well-formed text comes out byte for byte the same; a single bad byte grows to the three
    // bytes of U+FFFD.
    DecodeUtf8(bytes, [&](char32_t code) { AppendUtf8(code, out); });
    return out;
}

std::u16string Utf16FromUtf8(std::string_view bytes)
{
    std::u16string out;
    // Enough for every input: no character needs more UTF-16 units than it has UTF-8 bytes, and an
    // ill-formed part of one or more bytes gives one unit.
    out.reserve(bytes.size());
    DecodeUtf8(bytes, [&](char32_t code) {
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper 10 bits, 0x3D, give D83D and the lower 10, 0x200,
            // give DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    });
    return out;
}
