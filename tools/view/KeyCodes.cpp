/*
 * Holds a fixed table from SDL scancodes to Windows virtual-key codes, scan codes and the extended
 * flag, and looks keys up in it. ToWindowsKey finds the row by physical scancode, then replaces
 * the virtual key with the uppercase letter whenever the layout's symbol is a letter, keeping the
 * row's scan code and extended flag. Keys missing from the table give no result.
 */
#include "tools/view/KeyCodes.h"

namespace Vantrel::Tools {

namespace {

// One physical key: the SDL scancode it is found by and the three values ToWindowsKey returns for
// it.
struct KeyRow {
    SDL_Scancode scancode;
    std::uint32_t virtualKey;
    std::uint32_t scanCode;
    // Tells apart keys that share a virtual key and scan code in the table below, such as Return
    // and keypad Enter, or the left and right Control and Alt keys.
    bool extended;
};

// Windows virtual-key codes of the keys without a letter or digit of their own.
constexpr std::uint32_t Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD, OemPeriod = 0xBE,
                        Oem2 = 0xBF, Oem3 = 0xC0, Oem4 = 0xDB, Oem5 = 0xDC, Oem6 = 0xDD, Oem7 = 0xDE,
                        Oem102 = 0xE2, F1 = 0x70, Snapshot = 0x2C, Apps = 0x5D;

// Rows are matched by scancode alone and the first match wins, so a second row for the same
// scancode would never be reached. Some keys share values: backslash and the non-US hash key both
// give Oem5 with the same scan code, Pause and Num Lock share a scan code and differ only in the
// extended flag, and left and right Shift differ by scan code rather than by the flag. The letter
// codes in the letter rows are used only when the layout's symbol is not a letter.
constexpr KeyRow Keys[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_B, 'B', 0x30, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_E, 'E', 0x12, false},
    {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 0x23, false},
    {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false},
    {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false},
    {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false},
    {SDL_SCANCODE_Q, 'Q', 0x10, false},
    {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false},
    {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_W, 'W', 0x11, false},
    {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_2, '2', 0x03, false},
    {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false},
    {SDL_SCANCODE_5, '5', 0x06, false},
    {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false},
    {SDL_SCANCODE_8, '8', 0x09, false},
    {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, 0x0D, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, 0x1B, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E, false},
    {SDL_SCANCODE_TAB, 0x09, 0x0F, false},
    {SDL_SCANCODE_SPACE, 0x20, 0x39, false},
    {SDL_SCANCODE_MINUS, OemMinus, 0x0C, false},
    {SDL_SCANCODE_EQUALS, OemPlus, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, Oem4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, Oem6, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, Oem5, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, Oem5, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, Oem1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, Oem7, 0x28, false},
    {SDL_SCANCODE_GRAVE, Oem3, 0x29, false},
    {SDL_SCANCODE_COMMA, OemComma, 0x33, false},
    {SDL_SCANCODE_PERIOD, OemPeriod, 0x34, false},
    {SDL_SCANCODE_SLASH, Oem2, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A, false},
    {SDL_SCANCODE_F1, F1, 0x3B, false},
    {SDL_SCANCODE_F2, F1 + 1, 0x3C, false},
    {SDL_SCANCODE_F3, F1 + 2, 0x3D, false},
    {SDL_SCANCODE_F4, F1 + 3, 0x3E, false},
    {SDL_SCANCODE_F5, F1 + 4, 0x3F, false},
    {SDL_SCANCODE_F6, F1 + 5, 0x40, false},
    {SDL_SCANCODE_F7, F1 + 6, 0x41, false},
    {SDL_SCANCODE_F8, F1 + 7, 0x42, false},
    {SDL_SCANCODE_F9, F1 + 8, 0x43, false},
    {SDL_SCANCODE_F10, F1 + 9, 0x44, false},
    {SDL_SCANCODE_F11, F1 + 10, 0x57, false},
    {SDL_SCANCODE_F12, F1 + 11, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, Snapshot, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46, false},
    {SDL_SCANCODE_PAUSE, 0x13, 0x45, false},
    {SDL_SCANCODE_INSERT, 0x2D, 0x52, true},
    {SDL_SCANCODE_HOME, 0x24, 0x47, true},
    {SDL_SCANCODE_PAGEUP, 0x21, 0x49, true},
    {SDL_SCANCODE_DELETE, 0x2E, 0x53, true},
    {SDL_SCANCODE_END, 0x23, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, 0x22, 0x51, true},
    {SDL_SCANCODE_RIGHT, 0x27, 0x4D, true},
    {SDL_SCANCODE_LEFT, 0x25, 0x4B, true},
    {SDL_SCANCODE_DOWN, 0x28, 0x50, true},
    {SDL_SCANCODE_UP, 0x26, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, true},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F, false},
    {SDL_SCANCODE_KP_2, 0x62, 0x50, false},
    {SDL_SCANCODE_KP_3, 0x63, 0x51, false},
    {SDL_SCANCODE_KP_4, 0x64, 0x4B, false},
    {SDL_SCANCODE_KP_5, 0x65, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x66, 0x4D, false},
    {SDL_SCANCODE_KP_7, 0x67, 0x47, false},
    {SDL_SCANCODE_KP_8, 0x68, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x69, 0x49, false},
    {SDL_SCANCODE_KP_0, 0x60, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, Oem102, 0x56, false},
    {SDL_SCANCODE_APPLICATION, Apps, 0x5D, true},
    {SDL_SCANCODE_LCTRL, 0x11, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, 0x10, 0x2A, false},
    {SDL_SCANCODE_LALT, 0x12, 0x38, false},
    {SDL_SCANCODE_LGUI, 0x5B, 0x5B, true},
    {SDL_SCANCODE_RCTRL, 0x11, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, 0x10, 0x36, false},
    {SDL_SCANCODE_RALT, 0x12, 0x38, true},
    {SDL_SCANCODE_RGUI, 0x5C, 0x5C, true},
};

} // namespace

// Scans the table linearly on every call.
std::optional<WindowsKey> ToWindowsKey(const SDL_Keysym& key) {
    for (const KeyRow& row : Keys) {
        if (row.scancode != key.scancode)
            continue;
        WindowsKey found{row.virtualKey, row.scanCode, row.extended};
        // SDLK_a through SDLK_z are the lowercase ASCII letters, so subtracting SDLK_a gives the
        // letter's position. Example: on a layout where the key at SDL_SCANCODE_Q produces 'a',
        // the virtual key becomes 'A' while the scan code stays 0x10. Any table key whose symbol
        // is a letter is renamed this way, not only the letter rows.
        if (key.sym >= SDLK_a && key.sym <= SDLK_z)
            found.virtualKey = static_cast<std::uint32_t>('A' + (key.sym - SDLK_a));
        return found;
    }
    // Keys absent from the table, media keys among them, give nothing, and InputTranslator then
    // forwards no message for them.
    return std::nullopt;
}

} // namespace Vantrel::Tools
