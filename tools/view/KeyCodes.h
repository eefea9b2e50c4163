// Where a key sits on a Windows keyboard: its virtual-key code and its set-1 scan code.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <optional>

namespace Vantrel::Tools {

struct WindowsKey {
    std::uint32_t virtualKey = 0;
    std::uint32_t scanCode = 0;
    /// The key sends the E0 prefix (right Ctrl and Alt, the arrow block, keypad Enter and divide, …).
    bool extended = false;
};

/// The Windows key of an SDL key. Letters take their code from the layout (`key.sym`), as Windows
/// gives them; every other key goes by its position. Empty for keys a Windows keyboard does not have.
std::optional<WindowsKey> ToWindowsKey(const SDL_Keysym& key);

} // namespace Vantrel::Tools
