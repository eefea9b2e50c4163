/*
 * Turns engine mouse, key, character and composition events into the parameter objects of the
 * protocol's Input domain. Every mouse event builds on one base that carries the position,
 * modifier bits and held-button bits taken from the same flags. Key and character events take
 * their DOM code from the scan code inside the native key code, and key events fall back on the
 * virtual key when that gives nothing. ClickCounter keeps the last press to number repeated
 * clicks. CharacterJoiner keeps a waiting high surrogate between calls, so each stream of
 * character events must pass through one instance in order.
 */
#include "engine/chromium/ChromiumInput.h"

#include "engine/chromium/KeyNames.h"
#include "platform/MessageParams.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace Vantrel::Engine::Chromium {

namespace {

// Any value not listed reports "none".
std::string MouseButtonName(cef_mouse_button_type_t button) {
    switch (button) {
    case MBT_LEFT:
        return "left";
    case MBT_MIDDLE:
        return "middle";
    case MBT_RIGHT:
        return "right";
    }
    return "none";
}

// The button a move reports: the first one held, as a drag needs it.
std::string HeldButtonName(std::uint32_t eventFlags) {
    // When several buttons are held, left wins over middle and middle over right: left and right
    // held together report "left".
    if (eventFlags & EVENTFLAG_LEFT_MOUSE_BUTTON)
        return "left";
    if (eventFlags & EVENTFLAG_MIDDLE_MOUSE_BUTTON)
        return "middle";
    if (eventFlags & EVENTFLAG_RIGHT_MOUSE_BUTTON)
        return "right";
    return "none";
}

// For example, Ctrl and Shift held with the left button give modifiers 10 and buttons 1.
Json::Value MouseParams(const char* type, const CefMouseEvent& event) {
    Json::Value params(Json::objectValue);
    params["type"] = type;
    params["x"] = event.x;
    params["y"] = event.y;
    params["modifiers"] = ProtocolModifiers(event.modifiers);
    params["buttons"] = ProtocolButtons(event.modifiers);
    return params;
}

// The native key code is the key message's lParam.
std::uint64_t KeyParamOf(const CefKeyEvent& event) {
    // Going through 32 unsigned bits drops any sign extension: a native code of -1 becomes
    // 0xffffffff, not a 64-bit all-ones value.
    return static_cast<std::uint32_t>(event.native_key_code);
}

bool IsRepeat(const CefKeyEvent& event) {
    return (KeyParamOf(event) & Platform::KeyPreviousBit) != 0;
}

} // namespace

int ProtocolModifiers(std::uint32_t eventFlags) {
    // Ctrl with Shift gives 2|8 = 10.
    return (eventFlags & EVENTFLAG_ALT_DOWN ? 1 : 0) | (eventFlags & EVENTFLAG_CONTROL_DOWN ? 2 : 0) |
           (eventFlags & EVENTFLAG_COMMAND_DOWN ? 4 : 0) | (eventFlags & EVENTFLAG_SHIFT_DOWN ? 8 : 0);
}

int ProtocolButtons(std::uint32_t eventFlags) {
    // Left with middle gives 1|4 = 5.
    return (eventFlags & EVENTFLAG_LEFT_MOUSE_BUTTON ? 1 : 0) |
           (eventFlags & EVENTFLAG_RIGHT_MOUSE_BUTTON ? 2 : 0) |
           (eventFlags & EVENTFLAG_MIDDLE_MOUSE_BUTTON ? 4 : 0);
}

// Left, and any value not listed, gets the left button's code.
std::uint32_t LinuxButtonCode(cef_mouse_button_type_t button) {
    switch (button) {
    case MBT_MIDDLE:
        return 0x112;
    case MBT_RIGHT:
        return 0x111;
    case MBT_LEFT:
        break;
    }
    return 0x110;
}

Json::Value MouseClickParams(const CefMouseEvent& event, cef_mouse_button_type_t button, bool mouseUp,
                             int clickCount) {
    Json::Value params = MouseParams(mouseUp ? "mouseReleased" : "mousePressed", event);
    params["button"] = MouseButtonName(button);
    // A count of 0 or less from the caller is still sent as one click.
    params["clickCount"] = std::max(clickCount, 1);
    return params;
}

Json::Value MouseMoveParams(const CefMouseEvent& event) {
    Json::Value params = MouseParams("mouseMoved", event);
    params["button"] = HeldButtonName(event.modifiers);
    return params;
}

Json::Value MouseWheelParams(const CefMouseEvent& event, int deltaX, int deltaY) {
    Json::Value params = MouseParams("mouseWheel", event);
    // The signs flip: an engine delta of 120 away from the user is sent as -120.
    params["deltaX"] = -deltaX;
    params["deltaY"] = -deltaY;
    return params;
}

Json::Value KeyEventParams(const CefKeyEvent& event) {
    Json::Value params(Json::objectValue);
    // Every type other than a release becomes rawKeyDown; characters go through CharEventParams.
    params["type"] = event.type == KEYEVENT_KEYUP ? "keyUp" : "rawKeyDown";
    params["modifiers"] = ProtocolModifiers(event.modifiers);
    params["windowsVirtualKeyCode"] = event.windows_key_code;
    params["nativeVirtualKeyCode"] = event.native_key_code;
    params["isSystemKey"] = event.is_system_key != 0;
    params["isKeypad"] = (event.modifiers & EVENTFLAG_IS_KEY_PAD) != 0;
    // A release is never an auto-repeat.
    params["autoRepeat"] = event.type != KEYEVENT_KEYUP && IsRepeat(event);
    // Windows derives the code from the scan code; a message without one falls back to the virtual key.
    std::string_view code = DomCodeOfScanCode(Platform::ScanCodeOf(KeyParamOf(event)),
                                              Platform::IsExtendedKey(KeyParamOf(event)));
    if (code.empty())
        code = DomCodeOfVirtualKey(event.windows_key_code);
    if (!code.empty())
        params["code"] = std::string(code);
    params["key"] = DomKeyOfVirtualKey(event.windows_key_code, event.modifiers);
    // A DOM code decides the location. Without one the flags do, checked in order: keypad 3, left
    // 1, right 2, otherwise 0.
    params["location"] = !code.empty()                            ? DomLocationOfCode(code)
                         : event.modifiers & EVENTFLAG_IS_KEY_PAD ? 3
                         : event.modifiers & EVENTFLAG_IS_LEFT    ? 1
                         : event.modifiers & EVENTFLAG_IS_RIGHT   ? 2
                                                                  : 0;
    return params;
}

Json::Value CharEventParams(const CefKeyEvent& event, const std::u16string& text) {
    Json::Value params(Json::objectValue);
    // The text is converted once and serves as `text`, as `key` and as the fallback for
    // `unmodifiedText`.
    const std::string utf8 = CefString(text).ToString();
    params["type"] = "char";
    params["modifiers"] = ProtocolModifiers(event.modifiers);
    params["windowsVirtualKeyCode"] = event.windows_key_code;
    params["nativeVirtualKeyCode"] = event.native_key_code;
    params["isSystemKey"] = event.is_system_key != 0;
    params["text"] = utf8;
    params["unmodifiedText"] = event.unmodified_character != 0
                                   ? CefString(std::u16string(1, event.unmodified_character)).ToString()
                                   : utf8;
    params["key"] = utf8;
    // A character message carries the scan code of the key that typed it, as the key message did.
    const std::string_view code = DomCodeOfScanCode(Platform::ScanCodeOf(KeyParamOf(event)),
                                                    Platform::IsExtendedKey(KeyParamOf(event)));
    if (!code.empty())
        params["code"] = std::string(code);
    return params;
}

Json::Value CompositionParams(const std::u16string& text, const CefRange& replacementRange,
                              const CefRange& selectionRange) {
    const auto length = static_cast<int>(text.size());
    Json::Value params(Json::objectValue);
    params["text"] = CefString(text).ToString();
    // Without a selection the caret stands after the composition, where an IME leaves it.
    const bool selected = IsValidRange(selectionRange);
    // With text length 3 and selection {5,7}, start is 3 and end is clamp(7,3,3) = 3. A selection
    // of {1,0} or {-1,-1} is invalid and also gives 3 and 3.
    const int start = selected ? std::min(selectionRange.from, length) : length;
    params["selectionStart"] = start;
    params["selectionEnd"] = selected ? std::clamp(selectionRange.to, start, length) : length;
    // The replacement range is passed unclamped, and only when it is valid.
    if (IsValidRange(replacementRange)) {
        params["replacementStart"] = replacementRange.from;
        params["replacementEnd"] = replacementRange.to;
    }
    return params;
}

int ClickCounter::Count(cef_mouse_button_type_t button, bool mouseUp, int x, int y, int given,
                        std::chrono::steady_clock::time_point now) {
    constexpr auto DoubleClickTime = std::chrono::milliseconds(500);
    constexpr int DoubleClickDistance = 2;
    // A release leaves the state as it is and reports the current count, or 1 before any press.
    if (mouseUp)
        return std::max(count, 1);
    // Presses of the same button at (10,10) and at (11,12) 300 ms apart give 2. At (13,10) the
    // distance is 3, so the count goes back to 1.
    const bool again = count > 0 && button == lastButton && std::abs(x - lastX) <= DoubleClickDistance &&
                       std::abs(y - lastY) <= DoubleClickDistance && now - lastPress <= DoubleClickTime;
    // `given` can only raise the count: a double-click message with 2 yields 2 even if the first
    // press went uncounted.
    count = std::max(again ? count + 1 : 1, given);
    lastButton = button;
    lastX = x;
    lastY = y;
    lastPress = now;
    return count;
}

std::u16string CharacterJoiner::Take(const CefKeyEvent& event) {
    // A character message carries its character in the key code; the character fields, when set, win.
    const int unit = event.character != 0 ? event.character : event.windows_key_code;
    // Units outside 1..0xffff type nothing and drop any waiting high surrogate.
    if (unit <= 0 || unit > 0xffff) {
        pendingHigh = 0;
        return {};
    }
    const auto character = static_cast<char16_t>(unit);
    const bool high = character >= 0xd800 && character <= 0xdbff;
    const bool low = character >= 0xdc00 && character <= 0xdfff;
    const char16_t waiting = pendingHigh;
    // Any unit that is not a high surrogate clears the waiting one. 0xD83D then 0xDE00 types the
    // pair, but 0xD83D then 'a' types only "a".
    pendingHigh = high ? character : 0;
    if (high)
        return {};
    if (low)
        return waiting != 0 ? std::u16string{waiting, character} : std::u16string();
    return std::u16string(1, character);
}

} // namespace Vantrel::Engine::Chromium
