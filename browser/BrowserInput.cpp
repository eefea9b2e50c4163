// Mouse and keyboard window messages of the host, turned into the engine's input events.
#include "browser/BrowserClient.h"

#include "browser/BrowserMap.h"
#include "engine/CefApp.h"
#include "log/Log.h"
#include "platform/MessageParams.h"
#include "platform/UiThread.h"
#include "platform/WinApiConstants.h"

namespace Vantrel {

namespace {

using namespace Platform;

// The high bit of GetKeyState means the key is held down.
bool IsDown(int virtualKey) {
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

// The low bit means a toggle key, such as Num Lock or Caps Lock, is on.
bool IsToggled(int virtualKey) {
    return (GetKeyState(virtualKey) & 1) != 0;
}

// Keys of the numeric keypad: some always, Enter only as the extended key, the edit and arrow keys only as
// the keypad's own (not extended) ones.
bool IsKeypadKey(int virtualKey, bool extended) {
    switch (virtualKey) {
    case VK_CLEAR:
    case VK_MULTIPLY:
    case VK_ADD:
    case VK_SUBTRACT:
    case VK_DECIMAL:
    case VK_DIVIDE:
    case VK_NUMLOCK:
        return true;
    case VK_RETURN:
        return extended;
    case VK_INSERT:
    case VK_DELETE:
        return !extended;
    default:
        if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
            return true;
        // VK_PRIOR to VK_DOWN covers Page Up, Page Down, End, Home and the four arrows. Without
        // the extended bit, these came from the keypad.
        return virtualKey >= VK_PRIOR && virtualKey <= VK_DOWN && !extended;
    }
}

// Left wins when both sides are held. When neither is held, no side flag is set.
std::uint32_t SideFlag(int left, int right) {
    if (IsDown(left))
        return std::uint32_t{EVENTFLAG_IS_LEFT};
    return IsDown(right) ? std::uint32_t{EVENTFLAG_IS_RIGHT} : 0u;
}

// Down messages become raw key-downs and up messages key-ups. Every other message, WM_CHAR and
// WM_SYSCHAR included, becomes a character event.
cef_key_event_type_t KeyEventType(std::uint32_t message) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return KEYEVENT_RAWKEYDOWN;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return KEYEVENT_KEYUP;
    default:
        return KEYEVENT_CHAR;
    }
}

bool IsSystemKeyMessage(std::uint32_t message) {
    return message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

// Only the middle and right messages are named here. Any other message, the left-button ones
// included, counts as the left button.
cef_mouse_button_type_t ButtonOf(std::uint32_t message) {
    switch (message) {
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return MBT_MIDDLE;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return MBT_RIGHT;
    default:
        return MBT_LEFT;
    }
}

CefMouseEvent MouseEventAt(std::int64_t position) {
    const ParamPoint point = PointOfParam(position);
    CefMouseEvent event;
    event.x = point.x;
    event.y = point.y;
    return event;
}

} // namespace

// Modifiers are read from the current key state through GetKeyState, not from the message.
// SendKeyEvent therefore calls UpdateInputState before it calls this method.
std::uint32_t BrowserClient::ComputeKeyModifiers(std::uint64_t keyCode, std::uint64_t keyParam) {
    std::uint32_t modifiers = 0;
    if (IsDown(VK_SHIFT))
        modifiers |= EVENTFLAG_SHIFT_DOWN;
    if (IsDown(VK_CONTROL))
        modifiers |= EVENTFLAG_CONTROL_DOWN;
    if (IsDown(VK_MENU))
        modifiers |= EVENTFLAG_ALT_DOWN;
    if (IsToggled(VK_NUMLOCK))
        modifiers |= EVENTFLAG_NUM_LOCK_ON;
    if (IsToggled(VK_CAPITAL))
        modifiers |= EVENTFLAG_CAPS_LOCK_ON;
    // The virtual key is the low 32 bits of keyCode.
    const auto virtualKey = static_cast<int>(keyCode & 0xffffffff);
    if (IsKeypadKey(virtualKey, IsExtendedKey(keyParam)))
        modifiers |= EVENTFLAG_IS_KEY_PAD;
    // A modifier key also gets the side it was pressed on. For example, right Ctrl pressed alone
    // gives CONTROL_DOWN plus IS_RIGHT. The Windows keys need no state lookup, because their
    // virtual key already names the side.
    switch (virtualKey) {
    case VK_SHIFT:
        return modifiers | SideFlag(VK_LSHIFT, VK_RSHIFT);
    case VK_CONTROL:
        return modifiers | SideFlag(VK_LCONTROL, VK_RCONTROL);
    case VK_MENU:
        return modifiers | SideFlag(VK_LMENU, VK_RMENU);
    case VK_LWIN:
        return modifiers | EVENTFLAG_IS_LEFT;
    case VK_RWIN:
        return modifiers | EVENTFLAG_IS_RIGHT;
    default:
        return modifiers;
    }
}

// Ctrl, Shift and the buttons come from the message's MK_ flags. Alt has no such flag, so it is
// read from the key state.
std::uint32_t BrowserClient::ComputeMouseModifiers(std::uint64_t mouseFlags) {
    std::uint32_t modifiers = 0;
    if (mouseFlags & MK_CONTROL)
        modifiers |= EVENTFLAG_CONTROL_DOWN;
    if (mouseFlags & MK_SHIFT)
        modifiers |= EVENTFLAG_SHIFT_DOWN;
    if (IsDown(VK_MENU))
        modifiers |= EVENTFLAG_ALT_DOWN;
    if (mouseFlags & MK_LBUTTON)
        modifiers |= EVENTFLAG_LEFT_MOUSE_BUTTON;
    if (mouseFlags & MK_MBUTTON)
        modifiers |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
    if (mouseFlags & MK_RBUTTON)
        modifiers |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
    if (IsToggled(VK_NUMLOCK))
        modifiers |= EVENTFLAG_NUM_LOCK_ON;
    if (IsToggled(VK_CAPITAL))
        modifiers |= EVENTFLAG_CAPS_LOCK_ON;
    return modifiers;
}

void BrowserClient::SendKeyEvent(WindowHandle window, std::uint32_t message, std::uint64_t keyCode,
                                 std::uint64_t keyParam) {
    PELTO_ASSERT_UI_THREAD();
    CefRefPtr<CefBrowser> browser = FindBrowser(window);
    if (!browser)
        return;
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    if (!host)
        return;
    // The key state answers as Windows' would for the thread that read this message.
    UpdateInputState({window, message, keyCode, static_cast<std::int64_t>(keyParam)});
    CefKeyEvent event;
    event.type = KeyEventType(message);
    event.windows_key_code = static_cast<int>(keyCode & 0xffffffff);
    // native_key_code is the low 32 bits of the key parameter, which holds the repeat count, the
    // scan code and the key flags.
    event.native_key_code = static_cast<int>(keyParam & 0xffffffff);
    event.is_system_key = IsSystemKeyMessage(message) ? 1 : 0;
    // The character fields stay zero, so the engine receives only the key codes.
    event.character = 0;
    event.unmodified_character = 0;
    event.focus_on_editable_field = 0;
    if (keyCode == VK_BACK && (message == WM_KEYDOWN || message == WM_KEYUP))
        Log(LogLevel::Debug, "Vantrel::BrowserClient::SendKeyEvent",
            message == WM_KEYDOWN ? "[SendKeyEvent] KEYDOWN: VK_BACK" : "[SendKeyEvent] KEYUP: VK_BACK");
    event.modifiers = ComputeKeyModifiers(keyCode, keyParam);
    // The event is copied into the task and sent later on the engine's UI thread.
    CefPostTask(TID_UI, [host, event] { host->SendKeyEvent(event); });
}

void BrowserClient::SendMouseEvent(WindowHandle window, std::uint32_t message, std::uint64_t mouseFlags,
                                   std::uint64_t position) {
    PELTO_ASSERT_UI_THREAD();
    CefRefPtr<CefBrowser> browser = FindBrowser(window);
    if (!browser)
        return;
    UpdateInputState({window, message, mouseFlags, static_cast<std::int64_t>(position)});
    CefMouseEvent event = MouseEventAt(static_cast<std::int64_t>(position));
    // Messages outside the switch return having only updated the input state.
    CefRefPtr<CefBrowserHost> host;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        const bool up = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
        // A window of a class with CS_DBLCLKS gets its second press as a double-click message.
        const int clickCount =
            message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK ? 2 : 1;
        // A press captures the mouse and takes the focus, so the matching release reaches this
        // window even when the pointer is outside it. A release frees the capture only if this
        // window holds it.
        if (!up) {
            SetCapture(window);
            SetFocus(window);
        } else if (GetCapture() == window) {
            ReleaseCapture();
        }
        event.modifiers = ComputeMouseModifiers(mouseFlags);
        // The capture and focus changes above take place even when the host is gone.
        if (!(host = browser->GetHost()))
            return;
        Log(LogLevel::Verbose, "Vantrel::BrowserClient::SendMouseEvent", "SendMouseClickEvent, (%u %u) up?%d",
            static_cast<unsigned>(event.x), static_cast<unsigned>(event.y), up ? 1 : 0);
        const cef_mouse_button_type_t button = ButtonOf(message);
        CefPostTask(TID_UI, [host, event, button, up, clickCount] {
            host->SendMouseClickEvent(event, button, up, clickCount);
        });
        return;
    }
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE: {
        const bool leave = message == WM_MOUSELEAVE;
        // WM_MOUSELEAVE carries no position. The cursor is therefore read in screen coordinates
        // and converted to this window's client coordinates.
        if (leave) {
            Point cursor;
            GetCursorPos(cursor);
            ScreenToClient(window, cursor);
            event.x = cursor.x;
            event.y = cursor.y;
        }
        event.modifiers = ComputeMouseModifiers(mouseFlags);
        if ((host = browser->GetHost()))
            CefPostTask(TID_UI, [host, event, leave] { host->SendMouseMoveEvent(event, leave); });
        return;
    }
    case WM_MOUSEWHEEL: {
        event.modifiers = ComputeMouseModifiers(mouseFlags);
        const int delta = WheelDeltaOf(mouseFlags);
        // A held Shift turns the wheel sideways: the delta then goes to the x amount instead of
        // the y amount.
        const bool horizontal = IsDown(VK_SHIFT);
        if ((host = browser->GetHost()))
            CefPostTask(TID_UI, [host, event, delta, horizontal] {
                host->SendMouseWheelEvent(event, horizontal ? delta : 0, horizontal ? 0 : delta);
            });
        return;
    }
    default:
        return;
    }
}

} // namespace Vantrel
