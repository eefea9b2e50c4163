// Hidden windows, window procedures and the per-thread message queue (what user32 gives on Windows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::Platform {

/// Handle of a window; 0 is no window. Unique for the life of the process.
using WindowHandle = std::uint64_t;

/// Message result of a window procedure.
using LResult = std::int64_t;

using WindowProc = LResult (*)(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                               std::int64_t lParam);

struct WindowClass {
    std::string name;
    std::uint32_t style = 0;
    WindowProc procedure = nullptr;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct Point {
    int x = 0;
    int y = 0;
};

struct Message {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};

// A window belongs to the thread that created it. Only that thread may destroy, move, activate, focus or
// capture it (others get false or 0 with errno EPERM); any thread may look it up, send to it or post to it.

/// Registers a class; false when a class of that name already exists.
bool RegisterWindowClass(const WindowClass& windowClass);

/// Creates a window of a registered class owned by the calling thread; 0 on failure (errno set).
/// The procedure receives the creation messages before this returns.
WindowHandle CreateWindow(const std::string& className, std::uint32_t style, int x, int y, int width,
                          int height);

/// Destroys a window: its procedure receives WM_DESTROY, then the handle is no longer valid.
bool DestroyWindow(WindowHandle window);

bool IsWindow(WindowHandle window);
/// The windows the calling thread owns, in handle order (EnumThreadWindows).
std::vector<WindowHandle> ThreadWindows();
bool GetWindowRect(WindowHandle window, Rect& rect);

/// Whether the window is shown (its style holds WS_VISIBLE).
bool IsWindowVisible(WindowHandle window);

/// Moves, sizes, re-orders or shows a window as the SWP_* flags say.
bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int width, int height,
                  std::uint32_t flags);

/// The user-data slot (index GWLP_USERDATA); returns the previous value.
std::int64_t SetWindowLongPtr(WindowHandle window, int index, std::int64_t value);
/// Reads the user-data slot, the style (GWL_STYLE) or the extended style (GWL_EXSTYLE, WS_EX_TOPMOST).
std::int64_t GetWindowLongPtr(WindowHandle window, int index);

/// Focus and activation of the calling thread; each setter returns the previous window and sends
/// WM_KILLFOCUS / WM_SETFOCUS as Windows does.
WindowHandle SetFocus(WindowHandle window);
WindowHandle GetFocus();
WindowHandle SetActiveWindow(WindowHandle window);
WindowHandle GetActiveWindow();
WindowHandle SetCapture(WindowHandle window);
bool ReleaseCapture();
WindowHandle GetCapture();

/// Calls the window's procedure at once, on the calling thread.
LResult SendMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

/// Queues a message for the thread that owns the window; any thread may post.
bool PostMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

/// Queues WM_QUIT for the calling thread.
void PostQuitMessage(int exitCode);

/// Takes the oldest message of the calling thread's queue, if any (PM_REMOVE).
bool PeekMessage(Message& message);

/// Turns key-down messages into character messages where Windows would; true when it queued one.
bool TranslateMessage(const Message& message);

/// Hands a message to its window's procedure; 0 when the window no longer exists.
LResult DispatchMessage(const Message& message);

/// The default processing of a message no procedure handled.
LResult DefWindowProc(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

/// State of a virtual key in this process: negative (high bit) while down, low bit set when toggled (Caps
/// Lock, Num Lock). The state follows the input messages handed to UpdateInputState.
std::int16_t GetKeyState(int virtualKey);

/// Takes a key or mouse message that this process hands to a page into the key state and the cursor
/// position, as Windows does when a thread reads input from its queue. Other messages change nothing.
void UpdateInputState(const Message& message);

/// The last cursor position UpdateInputState saw, in screen coordinates.
bool GetCursorPos(Point& point);

/// Turns screen coordinates into the window's client coordinates; false when there is no such window.
bool ScreenToClient(WindowHandle window, Point& point);

} // namespace Vantrel::Platform
