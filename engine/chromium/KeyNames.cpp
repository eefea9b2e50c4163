/*
 * Maps Windows keyboard input to DOM KeyboardEvent names through small constant tables searched
 * linearly. DomCodeOfScanCode tries the extended table and then the plain one. DomCodeOfVirtualKey
 * and DomKeyOfVirtualKey share NamedKeys and PrintableKeys, checked in that order, before ranges
 * computed from the virtual-key value itself: letters, digits, keypad digits and F1 to F24.
 * DomLocationOfCode works from the code string alone, so it accepts the output of either code
 * function. The only state is one table built on first use.
 */
#include "engine/chromium/KeyNames.h"

#include "engine/CefBrowser.h"
#include "platform/WinApiConstants.h"

#include <algorithm>
#include <array>

namespace Vantrel::Engine::Chromium {

namespace {

// One row of the scan-code tables: a set-1 make code and its DOM code.
struct ScanCodeName {
    int scanCode;
    std::string_view code;
};

// Set-1 scan codes without the extended flag, as Chromium's Windows keyboard code table names them.
constexpr ScanCodeName PlainScanCodes[] = {
    {0x01, "Escape"},
    {0x02, "Digit1"},
    {0x03, "Digit2"},
    {0x04, "Digit3"},
    {0x05, "Digit4"},
    {0x06, "Digit5"},
    {0x07, "Digit6"},
    {0x08, "Digit7"},
    {0x09, "Digit8"},
    {0x0a, "Digit9"},
    {0x0b, "Digit0"},
    {0x0c, "Minus"},
    {0x0d, "Equal"},
    {0x0e, "Backspace"},
    {0x0f, "Tab"},
    {0x10, "KeyQ"},
    {0x11, "KeyW"},
    {0x12, "KeyE"},
    {0x13, "KeyR"},
    {0x14, "KeyT"},
    {0x15, "KeyY"},
    {0x16, "KeyU"},
    {0x17, "KeyI"},
    {0x18, "KeyO"},
    {0x19, "KeyP"},
    {0x1a, "BracketLeft"},
    {0x1b, "BracketRight"},
    {0x1c, "Enter"},
    {0x1d, "ControlLeft"},
    {0x1e, "KeyA"},
    {0x1f, "KeyS"},
    {0x20, "KeyD"},
    {0x21, "KeyF"},
    {0x22, "KeyG"},
    {0x23, "KeyH"},
    {0x24, "KeyJ"},
    {0x25, "KeyK"},
    {0x26, "KeyL"},
    {0x27, "Semicolon"},
    {0x28, "Quote"},
    {0x29, "Backquote"},
    {0x2a, "ShiftLeft"},
    {0x2b, "Backslash"},
    {0x2c, "KeyZ"},
    {0x2d, "KeyX"},
    {0x2e, "KeyC"},
    {0x2f, "KeyV"},
    {0x30, "KeyB"},
    {0x31, "KeyN"},
    {0x32, "KeyM"},
    {0x33, "Comma"},
    {0x34, "Period"},
    {0x35, "Slash"},
    {0x36, "ShiftRight"},
    {0x37, "NumpadMultiply"},
    {0x38, "AltLeft"},
    {0x39, "Space"},
    {0x3a, "CapsLock"},
    {0x3b, "F1"},
    {0x3c, "F2"},
    {0x3d, "F3"},
    {0x3e, "F4"},
    {0x3f, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "Pause"},
    {0x46, "ScrollLock"},
    {0x47, "Numpad7"},
    {0x48, "Numpad8"},
    {0x49, "Numpad9"},
    {0x4a, "NumpadSubtract"},
    {0x4b, "Numpad4"},
    {0x4c, "Numpad5"},
    {0x4d, "Numpad6"},
    {0x4e, "NumpadAdd"},
    {0x4f, "Numpad1"},
    {0x50, "Numpad2"},
    {0x51, "Numpad3"},
    {0x52, "Numpad0"},
    {0x53, "NumpadDecimal"},
    {0x56, "IntlBackslash"},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x59, "NumpadEqual"},
    {0x64, "F13"},
    {0x65, "F14"},
    {0x66, "F15"},
    {0x67, "F16"},
    {0x68, "F17"},
    {0x69, "F18"},
    {0x6a, "F19"},
    {0x6b, "F20"},
    {0x6c, "F21"},
    {0x6d, "F22"},
    {0x6e, "F23"},
    {0x70, "KanaMode"},
    {0x71, "Lang2"},
    {0x72, "Lang1"},
    {0x73, "IntlRo"},
    {0x76, "F24"},
    {0x79, "Convert"},
    {0x7b, "NonConvert"},
    {0x7d, "IntlYen"},
    {0x7e, "NumpadComma"},
};

// The same codes with the extended flag (an 0xE0 prefix on the wire).
constexpr ScanCodeName ExtendedScanCodes[] = {
    {0x1c, "NumpadEnter"}, {0x1d, "ControlRight"}, {0x35, "NumpadDivide"}, {0x37, "PrintScreen"},
    {0x38, "AltRight"},    {0x45, "NumLock"},      {0x47, "Home"},         {0x48, "ArrowUp"},
    {0x49, "PageUp"},      {0x4b, "ArrowLeft"},    {0x4d, "ArrowRight"},   {0x4f, "End"},
    {0x50, "ArrowDown"},   {0x51, "PageDown"},     {0x52, "Insert"},       {0x53, "Delete"},
    {0x5b, "MetaLeft"},    {0x5c, "MetaRight"},    {0x5d, "ContextMenu"},  {0x71, "Lang2"},
    {0x72, "Lang1"},
};

// One row of NamedKeys: a virtual key, the DOM key value reported for it and its DOM code. The key
// value here never depends on Shift or Caps Lock.
struct VirtualKeyName {
    int virtualKey;
    std::string_view key;
    std::string_view code;
};

// Keys whose DOM key value does not come from the text they type.
constexpr VirtualKeyName NamedKeys[] = {
    {Platform::VK_BACK, "Backspace", "Backspace"},
    {Platform::VK_TAB, "Tab", "Tab"},
    {Platform::VK_CLEAR, "Clear", "NumpadEqual"},
    {Platform::VK_RETURN, "Enter", "Enter"},
    {Platform::VK_SHIFT, "Shift", "ShiftLeft"},
    {Platform::VK_CONTROL, "Control", "ControlLeft"},
    {Platform::VK_MENU, "Alt", "AltLeft"},
    {Platform::VK_PAUSE, "Pause", "Pause"},
    {Platform::VK_CAPITAL, "CapsLock", "CapsLock"},
    {0x15, "HangulMode", "Lang1"},
    {0x19, "HanjaMode", "Lang2"},
    {Platform::VK_ESCAPE, "Escape", "Escape"},
    {0x1c, "Convert", "Convert"},
    {0x1d, "NonConvert", "NonConvert"},
    {Platform::VK_PRIOR, "PageUp", "PageUp"},
    {Platform::VK_NEXT, "PageDown", "PageDown"},
    {Platform::VK_END, "End", "End"},
    {Platform::VK_HOME, "Home", "Home"},
    {Platform::VK_LEFT, "ArrowLeft", "ArrowLeft"},
    {Platform::VK_UP, "ArrowUp", "ArrowUp"},
    {Platform::VK_RIGHT, "ArrowRight", "ArrowRight"},
    {Platform::VK_DOWN, "ArrowDown", "ArrowDown"},
    {0x2c, "PrintScreen", "PrintScreen"},
    {Platform::VK_INSERT, "Insert", "Insert"},
    {Platform::VK_DELETE, "Delete", "Delete"},
    {Platform::VK_LWIN, "Meta", "MetaLeft"},
    {Platform::VK_RWIN, "Meta", "MetaRight"},
    {0x5d, "ContextMenu", "ContextMenu"},
    {Platform::VK_NUMLOCK, "NumLock", "NumLock"},
    {Platform::VK_SCROLL, "ScrollLock", "ScrollLock"},
    {Platform::VK_LSHIFT, "Shift", "ShiftLeft"},
    {Platform::VK_RSHIFT, "Shift", "ShiftRight"},
    {Platform::VK_LCONTROL, "Control", "ControlLeft"},
    {Platform::VK_RCONTROL, "Control", "ControlRight"},
    {Platform::VK_LMENU, "Alt", "AltLeft"},
    {Platform::VK_RMENU, "Alt", "AltRight"},
    {Platform::VK_PROCESSKEY, "Process", ""},
};

// One row of PrintableKeys: the character typed without and with Shift, and the DOM code.
struct PrintableKey {
    int virtualKey;
    char plain;
    char shifted;
    std::string_view code;
};

// The punctuation and keypad keys of a US layout.
constexpr PrintableKey PrintableKeys[] = {
    {Platform::VK_SPACE, ' ', ' ', "Space"},
    {0xba, ';', ':', "Semicolon"},
    {0xbb, '=', '+', "Equal"},
    {0xbc, ',', '<', "Comma"},
    {0xbd, '-', '_', "Minus"},
    {0xbe, '.', '>', "Period"},
    {0xbf, '/', '?', "Slash"},
    {0xc0, '`', '~', "Backquote"},
    {0xdb, '[', '{', "BracketLeft"},
    {0xdc, '\\', '|', "Backslash"},
    {0xdd, ']', '}', "BracketRight"},
    {0xde, '\'', '"', "Quote"},
    {0xe2, '\\', '|', "IntlBackslash"},
    {Platform::VK_MULTIPLY, '*', '*', "NumpadMultiply"},
    {Platform::VK_ADD, '+', '+', "NumpadAdd"},
    {Platform::VK_SUBTRACT, '-', '-', "NumpadSubtract"},
    {Platform::VK_DECIMAL, '.', '.', "NumpadDecimal"},
    {Platform::VK_DIVIDE, '/', '/', "NumpadDivide"},
};

// Indexed by digit: Shift with VK_0 + n gives ShiftedDigits[n], so VK_0 + 2 gives '@'.
constexpr std::string_view ShiftedDigits = ")!@#$%^&*(";
// The F-key range is contiguous, so an F key's number is its offset from VkF1 plus one: 0x7b gives
// 0x7b - 0x70 + 1 = 12.
constexpr int VkF1 = 0x70;
constexpr int VkF24 = 0x87;

// Linear search on the virtualKey field that returns the first matching row, so a key listed twice
// takes its earlier entry. It serves any table whose rows have that field.
template <class Entry, std::size_t N> const Entry* FindKey(const Entry (&table)[N], int virtualKey) {
    const Entry* found = std::find_if(std::begin(table), std::end(table), [virtualKey](const Entry& entry) {
        return entry.virtualKey == virtualKey;
    });
    return found == std::end(table) ? nullptr : found;
}

} // namespace

std::string_view DomCodeOfScanCode(int scanCode, bool extended) {
    const auto matches = [scanCode](const ScanCodeName& entry) { return entry.scanCode == scanCode; };
    // An extended code without its own row falls through to the plain table: extended 0x1c is
    // NumpadEnter, but an extended 0x10 still gives KeyQ.
    if (extended) {
        const auto found = std::find_if(std::begin(ExtendedScanCodes), std::end(ExtendedScanCodes), matches);
        if (found != std::end(ExtendedScanCodes))
            return found->code;
    }
    // A scan code in neither table, such as 0x54, gives an empty view. Found views point at string
    // literals, so they outlive the call.
    const auto found = std::find_if(std::begin(PlainScanCodes), std::end(PlainScanCodes), matches);
    return found == std::end(PlainScanCodes) ? std::string_view() : found->code;
}

std::string_view DomCodeOfVirtualKey(int virtualKey) {
    // Built once, on the first call, and kept for the program's life, so the views returned into
    // it stay valid. Slots left unfilled stay empty strings.
    static const std::array<std::string, 256> derived = [] {
        std::array<std::string, 256> codes;
        // Letter and digit virtual keys equal their ASCII characters, so the key value itself is
        // the letter: VK_A gives "KeyA".
        for (int key = Platform::VK_A; key <= Platform::VK_Z; ++key)
            codes[static_cast<std::size_t>(key)] = "Key" + std::string(1, static_cast<char>(key));
        for (int key = Platform::VK_0; key <= Platform::VK_9; ++key)
            codes[static_cast<std::size_t>(key)] = "Digit" + std::string(1, static_cast<char>(key));
        // Keypad virtual keys are not characters, so the digit comes from the offset: VK_NUMPAD0 +
        // 7 gives "Numpad7".
        for (int key = Platform::VK_NUMPAD0; key <= Platform::VK_NUMPAD9; ++key)
            codes[static_cast<std::size_t>(key)] =
                "Numpad" + std::string(1, static_cast<char>('0' + key - Platform::VK_NUMPAD0));
        // 0x70 to 0x87 give "F1" to "F24".
        for (int key = VkF1; key <= VkF24; ++key)
            codes[static_cast<std::size_t>(key)] = "F" + std::to_string(key - VkF1 + 1);
        return codes;
    }();
    // Named keys come first, then printable ones, then the derived ranges. VK_PROCESSKEY is named
    // with an empty code, so it returns empty.
    if (const VirtualKeyName* named = FindKey(NamedKeys, virtualKey))
        return named->code;
    if (const PrintableKey* printable = FindKey(PrintableKeys, virtualKey))
        return printable->code;
    // Values below 0 or from 256 up would index past the table, so they give empty.
    return virtualKey >= 0 && virtualKey < 256
               ? std::string_view(derived[static_cast<std::size_t>(virtualKey)])
               : std::string_view();
}

std::string DomKeyOfVirtualKey(int virtualKey, std::uint32_t eventFlags) {
    // Of the flags, only Shift and Caps Lock are read; Num Lock and the other modifiers do not
    // change the result.
    const bool shift = (eventFlags & EVENTFLAG_SHIFT_DOWN) != 0;
    // A named key gives the same value with or without Shift.
    if (const VirtualKeyName* named = FindKey(NamedKeys, virtualKey))
        return std::string(named->key);
    // Shift picks the second character. The keypad operators list the same character twice, so
    // Shift leaves them unchanged.
    if (const PrintableKey* printable = FindKey(PrintableKeys, virtualKey))
        return std::string(1, shift ? printable->shifted : printable->plain);
    if (virtualKey >= Platform::VK_A && virtualKey <= Platform::VK_Z) {
        // Shift and Caps Lock cancel out: either one alone gives upper case, both together give
        // lower case, so VK_A with both gives "a". Lower case is the offset from VK_A added to
        // 'a'.
        const bool upper = shift != ((eventFlags & EVENTFLAG_CAPS_LOCK_ON) != 0);
        return std::string(1, static_cast<char>(upper ? virtualKey : virtualKey - Platform::VK_A + 'a'));
    }
    // The number row follows Shift only, never Caps Lock.
    if (virtualKey >= Platform::VK_0 && virtualKey <= Platform::VK_9)
        return std::string(1, shift ? ShiftedDigits[static_cast<std::size_t>(virtualKey - Platform::VK_0)]
                                    : static_cast<char>(virtualKey));
    // Keypad digits ignore Shift and Num Lock.
    if (virtualKey >= Platform::VK_NUMPAD0 && virtualKey <= Platform::VK_NUMPAD9)
        return std::string(1, static_cast<char>('0' + virtualKey - Platform::VK_NUMPAD0));
    // The same F-key numbering as the code table, so 0x87 gives "F24".
    if (virtualKey >= VkF1 && virtualKey <= VkF24)
        return "F" + std::to_string(virtualKey - VkF1 + 1);
    // Anything else, including OEM keys missing from PrintableKeys, gives the DOM value
    // "Unidentified".
    return "Unidentified";
}

int DomLocationOfCode(std::string_view code) {
    // Any code starting with Numpad is on the keypad, NumpadEnter included, while "NumLock" does
    // not match and gets 0.
    if (code.starts_with("Numpad"))
        return 3;
    // Left and right are told apart only for modifiers: "ArrowLeft" ends with Left but is not a
    // modifier, so it gets 0, while "ShiftRight" gets 2.
    const bool modifier = code.starts_with("Shift") || code.starts_with("Control") ||
                          code.starts_with("Alt") || code.starts_with("Meta");
    if (modifier && code.ends_with("Left"))
        return 1;
    if (modifier && code.ends_with("Right"))
        return 2;
    return 0;
}

} // namespace Vantrel::Engine::Chromium
