// Mouse, key and IME input of the engine interface as parameters of the protocol's Input domain.
#pragma once

#include "engine/CefBrowser.h"

#include <json/json.h>

#include <chrono>
#include <string>

namespace Vantrel::Engine::Chromium {

/// The protocol's modifier bits (Alt 1, Ctrl 2, Meta 4, Shift 8) of engine event flags.
int ProtocolModifiers(std::uint32_t eventFlags);

/// The protocol's pressed-buttons bits (left 1, right 2, middle 4) of engine event flags.
int ProtocolButtons(std::uint32_t eventFlags);

/// The Linux input code of a mouse button (BTN_LEFT, BTN_MIDDLE, BTN_RIGHT), as a Wayland seat sends it.
std::uint32_t LinuxButtonCode(cef_mouse_button_type_t button);

/// Input.dispatchMouseEvent parameters of a button press or release.
Json::Value MouseClickParams(const CefMouseEvent& event, cef_mouse_button_type_t button, bool mouseUp,
                             int clickCount);

/// Input.dispatchMouseEvent parameters of a move; the buttons still held ride along so drags work.
Json::Value MouseMoveParams(const CefMouseEvent& event);

/// Input.dispatchMouseEvent parameters of a wheel turn. The engine counts a turn away from the user as
/// positive (Windows' wheel delta); the protocol, like the DOM, as negative.
Json::Value MouseWheelParams(const CefMouseEvent& event, int deltaX, int deltaY);

/// Input.dispatchKeyEvent parameters of a key down or up: the DOM code from the scan code in the native key
/// code (as Windows does), the key value on a US layout, location and auto-repeat.
Json::Value KeyEventParams(const CefKeyEvent& event);

/// Input.dispatchKeyEvent parameters of a character event that types `text`; the DOM code from the scan code
/// when the native key code carries one.
Json::Value CharEventParams(const CefKeyEvent& event, const std::u16string& text);

/// The engine's "no range" (both ends UINT32_MAX, as signed values).
inline constexpr CefRange InvalidRange{-1, -1};

/// Whether `range` names a range of text.
constexpr bool IsValidRange(const CefRange& range) {
    return range.from >= 0 && range.to >= range.from;
}

/// Input.imeSetComposition parameters: the selection within the composition (clamped to it; after it when
/// invalid), and the range
/// the composition replaces when valid. An empty text ends the composition.
Json::Value CompositionParams(const std::u16string& text, const CefRange& replacementRange,
                              const CefRange& selectionRange);

/// Counts clicks as Windows does for a double click: a press of the same button within 500 ms and 2 pixels
/// of the previous press adds one to its count.
class ClickCounter {
public:
    /// The click count of a press (or of the release that ends it) at (x, y) at `now`. A press counts at
    /// least `given` (the count the host's message carried: 2 for a double-click message).
    int Count(cef_mouse_button_type_t button, bool mouseUp, int x, int y, int given,
              std::chrono::steady_clock::time_point now);

private:
    cef_mouse_button_type_t lastButton = MBT_LEFT;
    int lastX = 0;
    int lastY = 0;
    std::chrono::steady_clock::time_point lastPress;
    int count = 0;
};

/// Turns the UTF-16 units of successive character events into text: a high surrogate waits for the low one
/// that completes it; a lone half of a pair types nothing.
class CharacterJoiner {
public:
    /// The text `event` completes; empty when it types nothing (yet).
    std::u16string Take(const CefKeyEvent& event);

private:
    char16_t pendingHigh = 0;
};

} // namespace Vantrel::Engine::Chromium
