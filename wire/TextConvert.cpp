/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, turning each ill-formed piece
 * into U+FFFD instead of failing. Utf8ToUtf16 walks the bytes with DecodeOne, which reports a code
 * point and how many bytes it used, and splits values above U+FFFF into a surrogate pair.
 * Utf16ToUtf8 joins valid surrogate pairs and writes each code point through AppendUtf8.
 */
#include "wire/TextConvert.h"

#include <cstddef>
#include <cstdint>

namespace Vantrel::Pelto {

namespace {

constexpr char32_t Replacement = 0xFFFD;

struct Decoded {
    char32_t codePoint;
    std::size_t length; // bytes consumed; at least 1
};

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Decodes the sequence at `at`. An ill-formed one consumes its longest valid prefix (at least the lead byte)
// and yields U+FFFD, so a bad byte never swallows the good text after it.
Decoded DecodeOne(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    // count is the number of continuation bytes; low and high bound only the first of them, which
    // refuses overlong, surrogate and too-large forms early.
    std::size_t count = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (InRange(lead, 0xC2, 0xDF)) {
        count = 1;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        count = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (InRange(lead, 0xF0, 0xF4)) {
        count = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        // Continuation bytes 0x80–0xBF and the leads C0, C1 and F5–FF never start a sequence.
        return {Replacement, 1};
    }
    // Keeps the lead's payload bits, masking with 0x1F, 0x0F or 0x07 for one, two or three
    // continuations.
    char32_t codePoint = lead & (0x3F >> count);
    for (std::size_t i = 1; i <= count; ++i) {
        if (at + i >= text.size() || !InRange(static_cast<unsigned char>(text[at + i]), low, high)) {
            // Length i covers the lead and the good continuations, so E2 82 41 yields U+FFFD of
            // length 2 and then 'A'.
            return {Replacement, i};
        }
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        // Only the first continuation has the narrowed range.
        low = 0x80;
        high = 0xBF;
    }
    return {codePoint, count + 1};
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // UTF-8 never needs more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = DecodeOne(text, at);
        if (decoded.codePoint < 0x10000) {
            out += static_cast<char16_t>(decoded.codePoint);
        } else {
            // U+1F600 gives offset 0xF600, so the units 0xD83D then 0xDE00.
            const char32_t offset = decoded.codePoint - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
        at += decoded.length;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Each unit becomes at most three bytes, and a pair of two units becomes four.
    out.reserve(text.size() * 3);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
            AppendUtf8(out,
                       0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[at + 1] - 0xDC00));
            // Skips the low half already used.
            ++at;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, Replacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace Vantrel::Pelto
