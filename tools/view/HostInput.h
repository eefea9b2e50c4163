// The input pelto-view forwards to its browser: SDL events turned into what a Windows game sends.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Vantrel::Tools {

/// A Windows window message for the WinMsg command.
struct WindowMessage {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;

    bool operator==(const WindowMessage&) const = default;
};

/// The IME's composition changed: ImeSetComposition with the text, the cursor inside it.
struct ImeComposition {
    std::u16string text;
    std::int32_t cursor = 0;

    bool operator==(const ImeComposition&) const = default;
};

/// The IME committed text: ImeCommitText.
struct ImeCommit {
    std::u16string text;

    bool operator==(const ImeCommit&) const = default;
};

/// The composition was emptied without a commit: ImeCancelComposition.
struct ImeCancel {
    bool operator==(const ImeCancel&) const = default;
};

using HostInput = std::variant<WindowMessage, ImeComposition, ImeCommit, ImeCancel>;

/// Turns SDL's input events into the messages and IME commands a Windows game would forward, keeping
/// the state Windows messages carry (buttons held, the last key's lParam, an open composition).
class InputTranslator {
public:
    /// The window shows a browser of `browserWidth` × `browserHeight` stretched over
    /// `windowWidth` × `windowHeight`; mouse positions are given in browser pixels.
    void SetScale(int windowWidth, int windowHeight, int browserWidth, int browserHeight);

    /// What to forward for `event`, given the keyboard modifiers held (SDL_GetModState()).
    std::vector<HostInput> Translate(const SDL_Event& event, SDL_Keymod modifiers);

private:
    std::vector<HostInput> Key(const SDL_KeyboardEvent& event, SDL_Keymod modifiers);
    std::vector<HostInput> Text(const char* utf8);
    std::vector<HostInput> Editing(const SDL_TextEditingEvent& event);
    std::uint64_t MouseFlags(SDL_Keymod modifiers) const;
    std::uint64_t Position(int x, int y);

    double scaleX = 1.0;
    double scaleY = 1.0;
    std::uint32_t buttons = 0; // MK_ flags of the buttons held
    std::uint64_t lastKeyLParam = 1;
    std::uint64_t lastPosition = 0;
    bool composing = false;
};

/// The Windows name of a window message ("WM_KEYDOWN"), or its number in hexadecimal.
std::string MessageName(std::uint32_t message);

} // namespace Vantrel::Tools
