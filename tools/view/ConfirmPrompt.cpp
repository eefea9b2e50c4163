/*
 * Turns SDL input into answers for the confirm at the front of the ConfirmPrompt queue. Take
 * records a key press or a left-button press and answers only when the matching release arrives,
 * recomputing the button rectangles from the client size at each event. Every answer goes through
 * Answer, which pops the front confirm and clears both press records, so a half-finished press
 * never carries over to the next confirm.
 */
#include "tools/view/ConfirmPrompt.h"

#include <algorithm>
#include <utility>

namespace Vantrel::Tools {

namespace {

// The answer a key gives; none for a key that does not answer.
std::optional<bool> KeyAnswer(SDL_Scancode key) {
    // Enter, keypad Enter and Y accept; Escape and N cancel; any other key, modifiers included,
    // leaves the confirm open.
    switch (key) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_Y:
        return true;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_N:
        return false;
    default:
        return std::nullopt;
    }
}

// Two buttons side by side in the middle of the window, each a quarter of its width and an eighth of its
// height (at least 24 pixels each way where the window allows), a quarter of a button apart.
SDL_Rect Button(Size client, bool right) {
    // Example for an 800×600 client: buttons 200×75 with a gap of 50, so Cancel spans x 175–375
    // and OK x 425–625, both at y 262. For 60×40 the minimum wins: 24×24 buttons, gap 6, Cancel at
    // x 3 and OK at x 33.
    const int width = std::max(client.width / 4, std::min(24, client.width * 4 / 9));
    const int height = std::max(client.height / 8, std::min(24, client.height));
    const int gap = width / 4;
    const int left = client.width / 2 + (right ? gap / 2 : -gap / 2 - width);
    return {left, (client.height - height) / 2, width, height};
}

bool Inside(const SDL_Rect& rect, int x, int y) {
    const SDL_Point point{x, y};
    return SDL_PointInRect(&point, &rect) == SDL_TRUE;
}

} // namespace

std::optional<ConfirmAnswer> ConfirmPrompt::Take(const SDL_Event& event, Size client) {
    if (!IsOpen())
        return std::nullopt;
    // Auto-repeat downs are ignored, so a held key keeps its first press; only the latest
    // non-repeat press is remembered.
    if (event.type == SDL_KEYDOWN && !event.key.repeat) {
        pressedKey = event.key.keysym.scancode;
    } else if (event.type == SDL_KEYUP) {
        // Any release clears the recorded press, and it answers only when it releases the very key
        // pressed last and that key has an answer.
        const bool samePress = pressedKey == event.key.keysym.scancode;
        pressedKey.reset();
        if (const std::optional<bool> accept = KeyAnswer(event.key.keysym.scancode); samePress && accept)
            return Answer(*accept);
    } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
        // A press outside both buttons leaves nothing recorded, so its release answers nothing.
        pressedButton.reset();
        if (Inside(OkButton(client), event.button.x, event.button.y))
            pressedButton = true;
        else if (Inside(CancelButton(client), event.button.x, event.button.y))
            pressedButton = false;
    } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
        // The press is consumed here whatever happens, so each release is matched against at most
        // one press.
        const std::optional<bool> pressed = std::exchange(pressedButton, std::nullopt);
        const SDL_Rect button = pressed && *pressed ? OkButton(client) : CancelButton(client);
        if (pressed && Inside(button, event.button.x, event.button.y))
            return Answer(*pressed);
    }
    return std::nullopt;
}

std::vector<ConfirmAnswer> ConfirmPrompt::CancelAll() {
    std::vector<ConfirmAnswer> answers;
    while (IsOpen())
        answers.push_back(*Answer(false));
    return answers;
}

SDL_Rect ConfirmPrompt::CancelButton(Size client) {
    return Button(client, false);
}

SDL_Rect ConfirmPrompt::OkButton(Size client) {
    return Button(client, true);
}

std::optional<ConfirmAnswer> ConfirmPrompt::Answer(bool accept) {
    // Only reached with a confirm waiting: Take checks IsOpen first and CancelAll loops on it.
    const Sdk::JSDialogEvent dialog = waiting.front();
    waiting.pop_front();
    pressedKey.reset();
    pressedButton.reset();
    return ConfirmAnswer{dialog.hwnd, dialog.callbackId, accept};
}

} // namespace Vantrel::Tools
