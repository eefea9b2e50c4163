/*
 * Converts the UTF-16 text a CefString holds to and from UTF-8, through the wire conversion
 * helpers, and to and from wide strings, whose width depends on the platform.
 */
#include "engine/CefBase.h"

#include "wire/TextConvert.h"

CefString::CefString(const std::string& utf8) : text(Vantrel::Pelto::Utf8ToUtf16(utf8)) {}

CefString::CefString(const std::wstring& wide) {
    for (wchar_t c : wide) {
        const auto codePoint = static_cast<std::uint32_t>(c);
        // Code points from 0x10000 up become a surrogate pair. For example, 0x1F600 minus 0x10000
        // is 0xF600, which gives high 0xD800+0x3D = 0xD83D and low 0xDC00+0x200 = 0xDE00.
        if (codePoint >= 0x10000) {
            text.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(codePoint));
        }
    }
}

std::string CefString::ToString() const {
    return Vantrel::Pelto::Utf16ToUtf8(text);
}

std::wstring CefString::ToWString() const {
    // A 2-byte wchar_t (Windows) holds UTF-16 as it is, surrogate pairs included.
    if constexpr (sizeof(wchar_t) == sizeof(char16_t))
        return std::wstring(text.begin(), text.end());
    std::wstring wide;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate joins only a directly following low surrogate; a lone surrogate passes
        // through as its own unit.
        const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] < 0xE000;
        if (pair) {
            // The reverse of the constructor: 0xD83D,0xDE00 gives 0x10000 + (0x3D<<10) + 0x200 =
            // 0x1F600, and i skips the low unit.
            wide.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00)));
        } else {
            wide.push_back(static_cast<wchar_t>(unit));
        }
    }
    return wide;
}
