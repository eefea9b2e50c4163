// Key state and cursor position fed by forwarded input (on every system).
#include "platform/MessageParams.h"
#include "platform/WinApiConstants.h"
#include "platform/portable/WindowTable.h"

#include <array>

namespace Vantrel::Platform {
namespace {

constexpr std::uint8_t keyDown = 0x80;
constexpr std::uint8_t keyToggled = 0x01;
// The scan code of the right Shift key; the left one has another, and Shift has no extended flag.
constexpr std::uint32_t rightShiftScanCode = 0x36;

struct ModifierFamily {
    int generic;
    int left;
    int right;
};
constexpr ModifierFamily modifierFamilies[] = {
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}, {VK_MENU, VK_LMENU, VK_RMENU}};

struct InputState {
    std::mutex lock;
    std::array<std::uint8_t, 256> keys{}; // guarded by lock
    Point cursor;                         // guarded by lock
};

InputState& Input() {
    static InputState state;
    return state;
}

// Key messages name Shift, Ctrl and Alt without a side; the scan code or the extended flag tells it.
int SidedKey(int virtualKey, std::uint32_t highWord) {
    const bool extended = (highWord & KF_EXTENDED) != 0;
    switch (virtualKey) {
    case VK_SHIFT:
        return (highWord & 0xff) == rightShiftScanCode ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
        return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
        return extended ? VK_RMENU : VK_LMENU;
    default:
        return virtualKey;
    }
}

// Caller holds the lock. A fresh press (not auto-repeat) flips the toggle bit, as on Windows.
void SetKey(std::array<std::uint8_t, 256>& keys, int virtualKey, bool down, bool freshPress) {
    std::uint8_t& state = keys[static_cast<std::size_t>(virtualKey)];
    state = static_cast<std::uint8_t>((down ? state | keyDown : state & ~keyDown) ^
                                      (freshPress ? keyToggled : 0));
}

void TakeKeyMessage(const Message& message, bool down) {
    // Virtual keys are 1 to 254; anything else names no key (and must not alias one by its low byte).
    if (message.wParam == 0 || message.wParam > 0xff)
        return;
    const std::uint32_t highWord = KeyFlagsOf(static_cast<std::uint64_t>(message.lParam));
    const bool freshPress = down && (highWord & KF_REPEAT) == 0;
    const int key = SidedKey(static_cast<int>(message.wParam), highWord);
    InputState& input = Input();
    std::lock_guard guard(input.lock);
    SetKey(input.keys, key, down, freshPress);
    for (const ModifierFamily& family : modifierFamilies) {
        if (key == family.left || key == family.right) {
            const auto isDown = [&](int k) {
                return (input.keys[static_cast<std::size_t>(k)] & keyDown) != 0;
            };
            SetKey(input.keys, family.generic, isDown(family.left) || isDown(family.right), freshPress);
        }
    }
}

int ButtonOf(std::uint32_t message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return VK_MBUTTON;
    default:
        return 0;
    }
}

// Forwarded mouse messages carry the view's coordinates, the wheel's too: Windows gives WM_MOUSEWHEEL in
// screen coordinates, which only the host can map onto the page it draws.
void TakeMouseMessage(const Message& message) {
    const ParamPoint position = PointOfParam(message.lParam);
    Point point{position.x, position.y};
    Rect rect;
    if (!GetWindowRect(message.window, rect)) {
        return;
    }
    point = {point.x + rect.left, point.y + rect.top};
    InputState& input = Input();
    std::lock_guard guard(input.lock);
    input.cursor = point;
    if (const int button = ButtonOf(message.message); button != 0) {
        const bool up = message.message == WM_LBUTTONUP || message.message == WM_RBUTTONUP ||
                        message.message == WM_MBUTTONUP;
        SetKey(input.keys, button, !up, false);
    }
}

} // namespace

std::int16_t GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) {
        return 0;
    }
    InputState& input = Input();
    std::lock_guard guard(input.lock);
    const std::uint8_t state = input.keys[static_cast<std::size_t>(virtualKey)];
    const std::uint16_t bits = ((state & keyDown) != 0 ? 0x8000 : 0) | ((state & keyToggled) != 0 ? 1 : 0);
    return static_cast<std::int16_t>(bits);
}

void UpdateInputState(const Message& message) {
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        TakeKeyMessage(message, true);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        TakeKeyMessage(message, false);
        break;
    default:
        if ((message.message >= WM_MOUSEMOVE && message.message <= WM_MBUTTONDBLCLK) ||
            message.message == WM_MOUSEWHEEL) {
            TakeMouseMessage(message);
        }
        break;
    }
}

bool GetCursorPos(Point& point) {
    InputState& input = Input();
    std::lock_guard guard(input.lock);
    point = input.cursor;
    return true;
}

bool ScreenToClient(WindowHandle window, Point& point) {
    Rect rect;
    if (!GetWindowRect(window, rect)) {
        return false;
    }
    point = {point.x - rect.left, point.y - rect.top};
    return true;
}

} // namespace Vantrel::Platform
