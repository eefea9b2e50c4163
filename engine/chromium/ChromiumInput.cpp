#include "engine/chromium/ChromiumInput.h"

#include "platform/WinApiConstants.h"

#include <algorithm>
#include <string_view>

namespace Vantrel::Engine::Chromium {

namespace {

struct NamedKey {
    int virtualKey;
    std::string_view key;
    std::string_view code;
};

// Keys whose DOM name does not come from the text they type.
constexpr NamedKey NamedKeys[] = {
    {Platform::VK_BACK, "Backspace", "Backspace"},
    {Platform::VK_TAB, "Tab", "Tab"},
    {Platform::VK_RETURN, "Enter", "Enter"},
    {Platform::VK_SHIFT, "Shift", "ShiftLeft"},
    {Platform::VK_CONTROL, "Control", "ControlLeft"},
    {Platform::VK_MENU, "Alt", "AltLeft"},
    {Platform::VK_PAUSE, "Pause", "Pause"},
    {Platform::VK_CAPITAL, "CapsLock", "CapsLock"},
    {Platform::VK_ESCAPE, "Escape", "Escape"},
    {Platform::VK_SPACE, " ", "Space"},
    {Platform::VK_PRIOR, "PageUp", "PageUp"},
    {Platform::VK_NEXT, "PageDown", "PageDown"},
    {Platform::VK_END, "End", "End"},
    {Platform::VK_HOME, "Home", "Home"},
    {Platform::VK_LEFT, "ArrowLeft", "ArrowLeft"},
    {Platform::VK_UP, "ArrowUp", "ArrowUp"},
    {Platform::VK_RIGHT, "ArrowRight", "ArrowRight"},
    {Platform::VK_DOWN, "ArrowDown", "ArrowDown"},
    {Platform::VK_INSERT, "Insert", "Insert"},
    {Platform::VK_DELETE, "Delete", "Delete"},
    {Platform::VK_LWIN, "Meta", "MetaLeft"},
    {Platform::VK_RWIN, "Meta", "MetaRight"},
    {Platform::VK_NUMLOCK, "NumLock", "NumLock"},
    {Platform::VK_SCROLL, "ScrollLock", "ScrollLock"},
};

constexpr std::string_view KeyEventTypes[] = {"rawKeyDown", "keyDown", "keyUp", "char"};

std::string Utf8Of(char16_t character) {
    return CefString(std::u16string(1, character)).ToString();
}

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
    if (eventFlags & EVENTFLAG_LEFT_MOUSE_BUTTON)
        return "left";
    if (eventFlags & EVENTFLAG_MIDDLE_MOUSE_BUTTON)
        return "middle";
    if (eventFlags & EVENTFLAG_RIGHT_MOUSE_BUTTON)
        return "right";
    return "none";
}

Json::Value MouseParams(const char* type, const CefMouseEvent& event) {
    Json::Value params(Json::objectValue);
    params["type"] = type;
    params["x"] = event.x;
    params["y"] = event.y;
    params["modifiers"] = ProtocolModifiers(event.modifiers);
    params["buttons"] = ProtocolButtons(event.modifiers);
    return params;
}

// Letters, digits and keypad digits have codes derived from the key; the others come from the table.
void AddKeyNames(const CefKeyEvent& event, Json::Value& params) {
    const int virtualKey = event.windows_key_code;
    const auto named =
        std::find_if(std::begin(NamedKeys), std::end(NamedKeys),
                     [virtualKey](const NamedKey& entry) { return entry.virtualKey == virtualKey; });
    if (named != std::end(NamedKeys)) {
        params["key"] = std::string(named->key);
        params["code"] = std::string(named->code);
        return;
    }
    if (virtualKey >= Platform::VK_A && virtualKey <= Platform::VK_Z)
        params["code"] = "Key" + std::string(1, static_cast<char>(virtualKey));
    else if (virtualKey >= Platform::VK_0 && virtualKey <= Platform::VK_9)
        params["code"] = "Digit" + std::string(1, static_cast<char>(virtualKey));
    else if (virtualKey >= Platform::VK_NUMPAD0 && virtualKey <= Platform::VK_NUMPAD9)
        params["code"] =
            "Numpad" + std::string(1, static_cast<char>('0' + virtualKey - Platform::VK_NUMPAD0));
    if (event.character != 0)
        params["key"] = Utf8Of(event.character);
    else if (virtualKey >= Platform::VK_A && virtualKey <= Platform::VK_Z)
        params["key"] = std::string(1, static_cast<char>(event.modifiers & EVENTFLAG_SHIFT_DOWN
                                                             ? virtualKey
                                                             : virtualKey - Platform::VK_A + 'a'));
}

} // namespace

int ProtocolModifiers(std::uint32_t eventFlags) {
    return (eventFlags & EVENTFLAG_ALT_DOWN ? 1 : 0) | (eventFlags & EVENTFLAG_CONTROL_DOWN ? 2 : 0) |
           (eventFlags & EVENTFLAG_COMMAND_DOWN ? 4 : 0) | (eventFlags & EVENTFLAG_SHIFT_DOWN ? 8 : 0);
}

int ProtocolButtons(std::uint32_t eventFlags) {
    return (eventFlags & EVENTFLAG_LEFT_MOUSE_BUTTON ? 1 : 0) |
           (eventFlags & EVENTFLAG_RIGHT_MOUSE_BUTTON ? 2 : 0) |
           (eventFlags & EVENTFLAG_MIDDLE_MOUSE_BUTTON ? 4 : 0);
}

Json::Value MouseClickParams(const CefMouseEvent& event, cef_mouse_button_type_t button, bool mouseUp,
                             int clickCount) {
    Json::Value params = MouseParams(mouseUp ? "mouseReleased" : "mousePressed", event);
    params["button"] = MouseButtonName(button);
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
    params["deltaX"] = -deltaX;
    params["deltaY"] = -deltaY;
    return params;
}

Json::Value KeyEventParams(const CefKeyEvent& event) {
    Json::Value params(Json::objectValue);
    const auto typeIndex = static_cast<std::size_t>(event.type);
    params["type"] =
        std::string(typeIndex < std::size(KeyEventTypes) ? KeyEventTypes[typeIndex] : "rawKeyDown");
    params["modifiers"] = ProtocolModifiers(event.modifiers);
    params["windowsVirtualKeyCode"] = event.windows_key_code;
    params["nativeVirtualKeyCode"] = event.native_key_code;
    params["isSystemKey"] = event.is_system_key;
    params["isKeypad"] = (event.modifiers & EVENTFLAG_IS_KEY_PAD) != 0;
    params["location"] = event.modifiers & EVENTFLAG_IS_KEY_PAD ? 3
                         : event.modifiers & EVENTFLAG_IS_LEFT  ? 1
                         : event.modifiers & EVENTFLAG_IS_RIGHT ? 2
                                                                : 0;
    // A character event carries the character where the others carry the virtual key.
    if (event.type != KEYEVENT_CHAR) {
        AddKeyNames(event, params);
    } else if (event.character != 0) {
        params["text"] = Utf8Of(event.character);
        params["unmodifiedText"] =
            Utf8Of(event.unmodified_character != 0 ? event.unmodified_character : event.character);
        params["key"] = params["text"];
    }
    return params;
}

} // namespace Vantrel::Engine::Chromium
