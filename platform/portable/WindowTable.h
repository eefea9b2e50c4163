// The process's window table and per-thread queues behind platform/Window.h, on every system.
#pragma once

#include "platform/Window.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace Vantrel::Platform::Posix {

/// Message queue and input focus of one thread.
struct ThreadState {
    std::mutex queueLock;
    std::deque<Message> posted; // guarded by queueLock
    bool quitPosted = false;    // guarded by queueLock
    int quitCode = 0;           // guarded by queueLock

    // Only the owning thread reads or writes these.
    WindowHandle focus = 0;
    WindowHandle active = 0;
    WindowHandle capture = 0;
};

/// The calling thread's state, made on first use. Windows the thread still owns when it ends are forgotten
/// then (without messages: the objects their procedures use may be gone by that time).
const std::shared_ptr<ThreadState>& CurrentThread();

/// What the table holds for one window.
struct WindowRecord {
    WindowProc procedure = nullptr;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    Rect rect;
    std::int64_t userData = 0;
    bool destroying = false;
    std::shared_ptr<ThreadState> owner;
};

/// Classes and windows of the process. Every member takes the table lock, so any thread may use it; no
/// window procedure is ever called while the lock is held.
class WindowTable {
public:
    static WindowTable& Get();

    bool AddClass(const WindowClass& windowClass);
    std::optional<WindowClass> FindClass(const std::string& name);

    WindowHandle Insert(WindowRecord record);
    void Erase(WindowHandle window);
    /// Drops every window owned by `owner`.
    void EraseWindowsOf(const ThreadState* owner);

    /// The windows `owner` owns, in handle order.
    std::vector<WindowHandle> WindowsOf(const ThreadState* owner);

    /// A copy of the window's record; nullopt (errno EBADF) when there is no such window.
    std::optional<WindowRecord> Find(WindowHandle window);

    /// Runs `change` on the window's record under the lock; false (errno EBADF) when there is no such window.
    template <class Change> bool Update(WindowHandle window, Change&& change) {
        std::lock_guard guard(lock);
        auto found = windows.find(window);
        if (found == windows.end()) {
            return NoSuchWindow();
        }
        change(found->second);
        return true;
    }

private:
    static bool NoSuchWindow();

    std::mutex lock;
    std::unordered_map<std::string, WindowClass> classes;
    std::unordered_map<WindowHandle, WindowRecord> windows;
    // Handles are never reused; the first ones stay clear of 0 and the HWND_* values.
    WindowHandle nextHandle = 0x10000;
};

/// The window's record when it exists and belongs to the calling thread; otherwise nullopt with errno EBADF
/// (no such window) or EPERM (another thread's window).
std::optional<WindowRecord> FindOwnWindow(WindowHandle window);

} // namespace Vantrel::Platform::Posix
