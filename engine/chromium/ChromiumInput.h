// Mouse, key and IME input of the engine interface as parameters of the protocol's Input domain.
#pragma once

#include "engine/CefBrowser.h"

#include <json/json.h>

namespace Vantrel::Engine::Chromium {

/// The protocol's modifier bits (Alt 1, Ctrl 2, Meta 4, Shift 8) of engine event flags.
int ProtocolModifiers(std::uint32_t eventFlags);

/// The protocol's pressed-buttons bits (left 1, right 2, middle 4) of engine event flags.
int ProtocolButtons(std::uint32_t eventFlags);

/// Input.dispatchMouseEvent parameters of a button press or release.
Json::Value MouseClickParams(const CefMouseEvent& event, cef_mouse_button_type_t button, bool mouseUp,
                             int clickCount);

/// Input.dispatchMouseEvent parameters of a move; the buttons still held ride along so drags work.
Json::Value MouseMoveParams(const CefMouseEvent& event);

/// Input.dispatchMouseEvent parameters of a wheel turn. The engine counts a turn away from the user as
/// positive (Windows' wheel delta); the protocol, like the DOM, as negative.
Json::Value MouseWheelParams(const CefMouseEvent& event, int deltaX, int deltaY);

/// Input.dispatchKeyEvent parameters, with the DOM key and code names of the common keys.
Json::Value KeyEventParams(const CefKeyEvent& event);

} // namespace Vantrel::Engine::Chromium
