// What a Windows host sends for typing on a US keyboard: key-down, character and key-up messages with
// real scan codes, Shift around shifted characters.
#pragma once

#include "platform/MessageParams.h"
#include "platform/WinApiConstants.h"
#include "sdk/PeltoConnection.h"

#include <string_view>

namespace Vantrel::Testing {

struct KeyStroke {
    int virtualKey = 0;
    int scanCode = 0;
    bool shift = false;
};

/// The key that types `character` on a US layout; virtual key 0 for characters it has no key for.
inline KeyStroke StrokeOf(char character) {
    constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr int rowStarts[] = {0x10, 0x1e, 0x2c};
    const char lower =
        character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    for (int row = 0; row < 3; ++row)
        if (const auto at = rows[row].find(lower); at != std::string_view::npos)
            return {lower - 'a' + 'A', rowStarts[row] + static_cast<int>(at), lower != character};
    constexpr std::string_view Digits = "1234567890", ShiftedDigits = "!@#$%^&*()";
    if (const auto at = Digits.find(character); at != std::string_view::npos)
        return {character, 0x02 + static_cast<int>(at), false};
    if (const auto at = ShiftedDigits.find(character); at != std::string_view::npos)
        return {Digits[at], 0x02 + static_cast<int>(at), true};
    struct Punctuation {
        char plain, shifted;
        int virtualKey, scanCode;
    };
    constexpr Punctuation punctuation[] = {
        {' ', ' ', 0x20, 0x39},  {'-', '_', 0xbd, 0x0c}, {'=', '+', 0xbb, 0x0d},  {'[', '{', 0xdb, 0x1a},
        {']', '}', 0xdd, 0x1b},  {';', ':', 0xba, 0x27}, {'\'', '"', 0xde, 0x28}, {'`', '~', 0xc0, 0x29},
        {'\\', '|', 0xdc, 0x2b}, {',', '<', 0xbc, 0x33}, {'.', '>', 0xbe, 0x34},  {'/', '?', 0xbf, 0x35}};
    for (const Punctuation& key : punctuation)
        if (key.plain == character || key.shifted == character)
            return {key.virtualKey, key.scanCode, key.shifted == character && key.plain != character};
    return {};
}

/// The second parameter of a key message: repeat count 1 and the scan code; a key-up also has the
/// previous-state and transition bits.
inline std::uint64_t KeyMessageParam(int scanCode, bool up, bool extended = false) {
    return Platform::KeyParam(scanCode, extended, up);
}

/// Presses and releases one key, with the character message Windows makes of it when `character` is not 0.
inline void PressKey(Sdk::PeltoConnection& host, std::uint64_t window, int virtualKey, int scanCode,
                     char16_t character = 0, bool extended = false) {
    host.WinMsg(window, Platform::WM_KEYDOWN, virtualKey, KeyMessageParam(scanCode, false, extended));
    if (character != 0)
        host.WinMsg(window, Platform::WM_CHAR, character, KeyMessageParam(scanCode, false, extended));
    host.WinMsg(window, Platform::WM_KEYUP, virtualKey, KeyMessageParam(scanCode, true, extended));
}

/// Holds a modifier key (Shift 0x2a, Ctrl 0x1d) while `inner` runs.
template <class Inner>
void WithModifier(Sdk::PeltoConnection& host, std::uint64_t window, int virtualKey, int scanCode,
                  Inner inner) {
    host.WinMsg(window, Platform::WM_KEYDOWN, virtualKey, KeyMessageParam(scanCode, false));
    inner();
    host.WinMsg(window, Platform::WM_KEYUP, virtualKey, KeyMessageParam(scanCode, true));
}

/// Types ASCII text key by key, as a Windows host forwards it.
inline void TypeText(Sdk::PeltoConnection& host, std::uint64_t window, std::string_view text) {
    for (const char character : text) {
        const KeyStroke stroke = StrokeOf(character);
        const auto press = [&] {
            PressKey(host, window, stroke.virtualKey, stroke.scanCode, static_cast<char16_t>(character));
        };
        if (stroke.shift)
            WithModifier(host, window, Platform::VK_SHIFT, 0x2a, press);
        else
            press();
    }
}

/// Ctrl+`letter`: the character message carries the control code, as on Windows.
inline void PressControl(Sdk::PeltoConnection& host, std::uint64_t window, char letter) {
    const KeyStroke stroke = StrokeOf(letter);
    WithModifier(host, window, Platform::VK_CONTROL, 0x1d, [&] {
        PressKey(host, window, stroke.virtualKey, stroke.scanCode,
                 static_cast<char16_t>(stroke.virtualKey - 'A' + 1));
    });
}

/// A mouse position as the second parameter of a mouse message.
inline std::uint64_t MousePosition(int x, int y) {
    return static_cast<std::uint64_t>(Platform::PointParam(x, y));
}

/// A left click (press and release) at (x, y), with extra MK_ flags such as MK_CONTROL.
inline void Click(Sdk::PeltoConnection& host, std::uint64_t window, int x, int y, std::uint64_t flags = 0) {
    host.WinMsg(window, Platform::WM_MOUSEMOVE, flags, MousePosition(x, y));
    host.WinMsg(window, Platform::WM_LBUTTONDOWN, Platform::MK_LBUTTON | flags, MousePosition(x, y));
    host.WinMsg(window, Platform::WM_LBUTTONUP, flags, MousePosition(x, y));
}

} // namespace Vantrel::Testing
