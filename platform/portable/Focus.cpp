// Per-thread activation, keyboard focus and mouse capture of the window table (on every system).
#include "platform/WinApiConstants.h"
#include "platform/portable/WindowTable.h"

#include <utility>

namespace Vantrel::Platform {
namespace {

std::int64_t AsParam(WindowHandle window) {
    return static_cast<std::int64_t>(window);
}

} // namespace

// Only a window of the calling thread, or 0 to clear activation, can be made active; otherwise 0
// comes back with errno from FindOwnWindow. The new handle is stored before any message goes out,
// so a procedure calling GetActiveWindow from WM_ACTIVATE already sees it.
WindowHandle SetActiveWindow(WindowHandle window) {
    if (window != 0 && !Posix::FindOwnWindow(window)) {
        return 0;
    }
    Posix::ThreadState& thread = *Posix::CurrentThread();
    const WindowHandle previous = thread.active;
    // No messages are sent when nothing changes; this also ends a procedure that reactivates its
    // own window from WM_ACTIVATE.
    if (previous == window) {
        return previous;
    }
    thread.active = window;
    if (previous != 0) {
        SendMessage(previous, WM_ACTIVATE, WA_INACTIVE, AsParam(window));
    }
    if (window != 0) {
        SendMessage(window, WM_ACTIVATE, WA_ACTIVE, AsParam(previous));
    }
    return previous;
}

WindowHandle GetActiveWindow() {
    return Posix::CurrentThread()->active;
}

WindowHandle SetFocus(WindowHandle window) {
    if (window != 0 && !Posix::FindOwnWindow(window)) {
        return 0;
    }
    Posix::ThreadState& thread = *Posix::CurrentThread();
    const WindowHandle previous = thread.focus;
    if (previous == window) {
        return previous;
    }
    // Our windows are all top-level, and focusing a top-level window activates it.
    if (window != 0 && thread.active != window) {
        // Activation comes first, so the WM_ACTIVATE pair reaches procedures before WM_KILLFOCUS
        // and WM_SETFOCUS.
        SetActiveWindow(window);
    }
    thread.focus = window;
    if (previous != 0) {
        SendMessage(previous, WM_KILLFOCUS, window, 0);
    }
    if (window != 0) {
        SendMessage(window, WM_SETFOCUS, previous, 0);
    }
    return previous;
}

WindowHandle GetFocus() {
    return Posix::CurrentThread()->focus;
}

WindowHandle SetCapture(WindowHandle window) {
    // Unlike activation and focus, 0 is refused here because the table holds no window 0, so
    // letting go goes through ReleaseCapture.
    if (!Posix::FindOwnWindow(window)) {
        return 0;
    }
    const WindowHandle previous = std::exchange(Posix::CurrentThread()->capture, window);
    // Taking capture again for the window that holds it sends nothing but still returns that
    // window.
    if (previous != 0 && previous != window) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, AsParam(window));
    }
    return previous;
}

bool ReleaseCapture() {
    // Always returns true, even when nothing was captured.
    const WindowHandle previous = std::exchange(Posix::CurrentThread()->capture, 0);
    if (previous != 0) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return true;
}

WindowHandle GetCapture() {
    return Posix::CurrentThread()->capture;
}

} // namespace Vantrel::Platform
