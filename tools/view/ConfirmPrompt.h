// The page's confirm dialogs, asked in pelto-view's own window rather than in a message box of the system,
// which needs fonts a bare X server lacks and blocks the view while it is open.
#pragma once

#include "sdk/Events.h"
#include "tools/host/Arguments.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_rect.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::Tools {

/// How the user answered one confirm.
struct ConfirmAnswer {
    std::uint64_t hwnd = 0;
    std::int64_t callbackId = 0;
    bool accept = false;

    bool operator==(const ConfirmAnswer&) const = default;
};

/// Confirms waiting for the user, the oldest shown. While one is open the page is dimmed under two buttons,
/// Cancel on the left and OK on the right; Enter or Y answers OK, Escape or N answers Cancel. A key or a
/// button answers when it is released where it was pressed, so neither half of it reaches the page. Each
/// confirm is answered exactly once, in the order they came.
class ConfirmPrompt {
public:
    void Ask(const Sdk::JSDialogEvent& dialog) { waiting.push_back(dialog); }

    bool IsOpen() const { return !waiting.empty(); }
    /// The message of the confirm shown; only while one is open.
    const std::string& Message() const { return waiting.front().message; }

    /// Takes one input event of a window `client` large while a confirm is open: the answer, when this
    /// event completes one. Every input event is the prompt's while it is open.
    std::optional<ConfirmAnswer> Take(const SDL_Event& event, Size client);

    /// Cancels every confirm still waiting, oldest first: the viewer is closing.
    std::vector<ConfirmAnswer> CancelAll();

    static SDL_Rect CancelButton(Size client);
    static SDL_Rect OkButton(Size client);

private:
    std::optional<ConfirmAnswer> Answer(bool accept);

    std::deque<Sdk::JSDialogEvent> waiting;
    std::optional<SDL_Scancode> pressedKey;
    std::optional<bool> pressedButton; // the button under the mouse press: true OK, false Cancel
};

} // namespace Vantrel::Tools
