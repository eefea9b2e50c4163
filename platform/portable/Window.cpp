// The window table (classes, windows, position, style, user data), used on every system: see
// docs/platform.md.
#include "platform/MessageParams.h"
#include "platform/ThreadEnd.h"
#include "platform/WinApiConstants.h"
#include "platform/portable/WindowTable.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace Vantrel::Platform {
namespace Posix {
namespace {

using StateHolder = std::shared_ptr<ThreadState>;

// Runs when a thread ends, with the holder that CurrentThread put in the slot; it drops the
// thread's windows without messages and then deletes the holder. The ThreadState itself lives on
// while copied records still name it as owner.
void ForgetThread(void* value) {
    const std::unique_ptr<StateHolder> holder(static_cast<StateHolder*>(value));
    WindowTable::Get().EraseWindowsOf(holder->get());
}

} // namespace

// The state is made once per thread and kept in a heap holder that the thread-end slot hands back,
// so the reference returned stays valid until the thread ends.
const std::shared_ptr<ThreadState>& CurrentThread() {
    // Never destroyed, like the table: threads that end during process exit still forget their windows.
    static const ThreadEndSlot* const slot = new ThreadEndSlot(&ForgetThread);
    auto* holder = static_cast<StateHolder*>(slot->Get());
    if (holder == nullptr) {
        holder = new StateHolder(std::make_shared<ThreadState>());
        slot->Set(holder);
    }
    return *holder;
}

WindowTable& WindowTable::Get() {
    // Never destroyed: threads that end during process exit still forget their windows here.
    static WindowTable* const table = new WindowTable;
    return *table;
}

// Sets errno and returns false, so Update can report a missing window in one statement.
bool WindowTable::NoSuchWindow() {
    errno = EBADF;
    return false;
}

bool WindowTable::AddClass(const WindowClass& windowClass) {
    std::lock_guard guard(lock);
    // An existing class is kept, not replaced: a second registration of the same name fails with
    // EEXIST.
    if (!classes.emplace(windowClass.name, windowClass).second) {
        errno = EEXIST;
        return false;
    }
    return true;
}

std::optional<WindowClass> WindowTable::FindClass(const std::string& name) {
    std::lock_guard guard(lock);
    auto found = classes.find(name);
    if (found == classes.end()) {
        errno = ENOENT;
        return std::nullopt;
    }
    return found->second;
}

WindowHandle WindowTable::Insert(WindowRecord record) {
    std::lock_guard guard(lock);
    // The handle is taken under the lock, so concurrent inserts get distinct handles; the counter
    // only grows, so handle order is creation order.
    const WindowHandle handle = nextHandle++;
    windows.emplace(handle, std::move(record));
    return handle;
}

void WindowTable::Erase(WindowHandle window) {
    std::lock_guard guard(lock);
    windows.erase(window);
}

void WindowTable::EraseWindowsOf(const ThreadState* owner) {
    std::lock_guard guard(lock);
    std::erase_if(windows, [owner](const auto& entry) { return entry.second.owner.get() == owner; });
}

std::vector<WindowHandle> WindowTable::WindowsOf(const ThreadState* owner) {
    std::vector<WindowHandle> owned;
    {
        std::lock_guard guard(lock);
        for (const auto& [handle, record] : windows)
            if (record.owner.get() == owner)
                owned.push_back(handle);
    }
    // The map's order is arbitrary; sorting gives creation order, since handles only grow.
    std::sort(owned.begin(), owned.end());
    return owned;
}

std::optional<WindowRecord> WindowTable::Find(WindowHandle window) {
    std::lock_guard guard(lock);
    auto found = windows.find(window);
    if (found == windows.end()) {
        NoSuchWindow();
        return std::nullopt;
    }
    // Returns a copy, so callers can call the procedure after the lock is released, as the table
    // promises.
    return found->second;
}

std::optional<WindowRecord> FindOwnWindow(WindowHandle window) {
    std::optional<WindowRecord> record = WindowTable::Get().Find(window);
    // A missing window keeps the EBADF that Find set; only another thread's window turns the error
    // into EPERM.
    if (record && record->owner != CurrentThread()) {
        errno = EPERM;
        return std::nullopt;
    }
    return record;
}

} // namespace Posix

using Posix::WindowRecord;
using Posix::WindowTable;

namespace {

int Width(const Rect& rect) {
    return rect.right - rect.left;
}
int Height(const Rect& rect) {
    return rect.bottom - rect.top;
}

// What Windows tells a window after its size or position changed (DefWindowProc's WM_WINDOWPOSCHANGED).
void SendPositionMessages(WindowHandle window, const Rect& before, const Rect& after) {
    // Example: moving {0,0,100,50} to {10,0,110,50} keeps the size, so only WM_MOVE goes out, with
    // 10 and 0 packed.
    if (Width(before) != Width(after) || Height(before) != Height(after)) {
        SendMessage(window, WM_SIZE, SIZE_RESTORED, PackWords(Width(after), Height(after)));
    }
    if (before.left != after.left || before.top != after.top) {
        SendMessage(window, WM_MOVE, 0, PackWords(after.left, after.top));
    }
}

// Moving keeps the old width and height; sizing then counts from the new left and top, with
// negative sizes taken as 0. Example: {0,0,100,50} with x 10, y 20, width -5 and height 30 becomes
// {10,20,110,70}, then {10,20,10,50}.
void ApplyWindowPos(WindowRecord& record, WindowHandle insertAfter, int x, int y, int width, int height,
                    std::uint32_t flags) {
    if ((flags & SWP_NOMOVE) == 0) {
        record.rect = {x, y, x + Width(record.rect), y + Height(record.rect)};
    }
    if ((flags & SWP_NOSIZE) == 0) {
        record.rect.right = record.rect.left + std::max(width, 0);
        record.rect.bottom = record.rect.top + std::max(height, 0);
    }
    // Of the insert-after values, only HWND_TOPMOST and HWND_NOTOPMOST change anything, through
    // the topmost flag; no z-order is kept.
    if ((flags & SWP_NOZORDER) == 0 && insertAfter == HWND_TOPMOST) {
        record.exStyle |= WS_EX_TOPMOST;
    } else if ((flags & SWP_NOZORDER) == 0 && insertAfter == HWND_NOTOPMOST) {
        record.exStyle &= ~WS_EX_TOPMOST;
    }
    // When both the show and hide flags are given, showing wins.
    if ((flags & SWP_SHOWWINDOW) != 0) {
        record.style |= WS_VISIBLE;
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        record.style &= ~WS_VISIBLE;
    }
}

} // namespace

bool RegisterWindowClass(const WindowClass& windowClass) {
    if (windowClass.name.empty() || windowClass.procedure == nullptr) {
        errno = EINVAL;
        return false;
    }
    return WindowTable::Get().AddClass(windowClass);
}

WindowHandle CreateWindow(const std::string& className, std::uint32_t style, int x, int y, int width,
                          int height) {
    std::optional<WindowClass> windowClass = WindowTable::Get().FindClass(className);
    if (!windowClass) {
        return 0;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The record goes in before WM_CREATE, so the procedure can already use its handle; the
    // calling thread becomes the owner.
    const WindowHandle window = WindowTable::Get().Insert({.procedure = windowClass->procedure,
                                                           .style = style,
                                                           .rect = {x, y, x + width, y + height},
                                                           .owner = Posix::CurrentThread()});
    // As on Windows, a procedure refuses creation by answering WM_CREATE with -1.
    if (SendMessage(window, WM_CREATE, 0, 0) == -1) {
        // The refused window still gets WM_DESTROY from DestroyWindow before it leaves the table.
        DestroyWindow(window);
        errno = ECANCELED;
        return 0;
    }
    // Sent with the clamped size, and only after creation succeeded.
    SendMessage(window, WM_SIZE, SIZE_RESTORED, PackWords(width, height));
    SendMessage(window, WM_MOVE, 0, PackWords(x, y));
    if (!IsWindow(window)) { // destroyed by its own procedure during creation
        errno = ECANCELED;
        return 0;
    }
    return window;
}

bool DestroyWindow(WindowHandle window) {
    std::optional<WindowRecord> record = Posix::FindOwnWindow(window);
    if (!record) {
        return false;
    }
    bool first = false;
    // The flag is tested and set under the lock, so only the first call for a window goes on to
    // destroy it.
    WindowTable::Get().Update(window, [&](WindowRecord& r) { first = !std::exchange(r.destroying, true); });
    if (!first) { // a procedure destroying its window again from WM_DESTROY
        errno = EBADF;
        return false;
    }
    Posix::ThreadState& thread = *Posix::CurrentThread();
    // Capture, focus and activation are cleared before WM_DESTROY, so the procedure gets
    // WM_CAPTURECHANGED, WM_KILLFOCUS and an inactive WM_ACTIVATE first, and the getters no longer
    // return the window.
    if (thread.capture == window) {
        ReleaseCapture();
    }
    if (thread.focus == window) {
        SetFocus(0);
    }
    if (thread.active == window) {
        SetActiveWindow(0);
    }
    // WM_DESTROY goes out while the record still exists, so the procedure can still read its user
    // data; SendMessage finds nothing once the record is erased.
    SendMessage(window, WM_DESTROY, 0, 0);
    WindowTable::Get().Erase(window);
    return true;
}

bool IsWindow(WindowHandle window) {
    return WindowTable::Get().Find(window).has_value();
}

std::vector<WindowHandle> ThreadWindows() {
    return WindowTable::Get().WindowsOf(Posix::CurrentThread().get());
}

bool GetWindowRect(WindowHandle window, Rect& rect) {
    // Update only reads here; unlike SetWindowPos, any thread may read any window's rectangle.
    return WindowTable::Get().Update(window, [&](const WindowRecord& r) { rect = r.rect; });
}

bool IsWindowVisible(WindowHandle window) {
    std::optional<WindowRecord> record = WindowTable::Get().Find(window);
    return record && (record->style & WS_VISIBLE) != 0;
}

bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int width, int height,
                  std::uint32_t flags) {
    if (!Posix::FindOwnWindow(window)) {
        return false;
    }
    Rect before;
    Rect after;
    bool visible = false;
    // The old and new rectangles and the visibility are read under the same lock as the change, so
    // they match what it did.
    const bool found = WindowTable::Get().Update(window, [&](WindowRecord& r) {
        before = r.rect;
        ApplyWindowPos(r, insertAfter, x, y, width, height, flags);
        after = r.rect;
        visible = (r.style & WS_VISIBLE) != 0;
    });
    if (!found) {
        return false;
    }
    // Sent after the lock is released, since procedures may call back into the table.
    SendPositionMessages(window, before, after);
    // Windows activates the window it positions unless told not to; a hidden window cannot be active.
    if ((flags & SWP_NOACTIVATE) == 0 && visible) {
        SetActiveWindow(window);
    }
    return true;
}

std::int64_t SetWindowLongPtr(WindowHandle window, int index, std::int64_t value) {
    // Only user data can be set; style and extended style are read-only here.
    if (index != GWLP_USERDATA) {
        errno = EINVAL;
        return 0;
    }
    std::int64_t previous = 0;
    // No ownership check, so any thread may set it. For a missing window, 0 comes back with errno
    // EBADF.
    WindowTable::Get().Update(window, [&](WindowRecord& r) { previous = std::exchange(r.userData, value); });
    return previous;
}

std::int64_t GetWindowLongPtr(WindowHandle window, int index) {
    std::optional<WindowRecord> record = WindowTable::Get().Find(window);
    if (!record) {
        return 0;
    }
    switch (index) {
    case GWLP_USERDATA:
        return record->userData;
    case GWL_STYLE:
        return record->style;
    case GWL_EXSTYLE:
        return record->exStyle;
    default:
        errno = EINVAL;
        return 0;
    }
}

LResult SendMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    std::optional<WindowRecord> record = WindowTable::Get().Find(window);
    if (!record) {
        return 0;
    }
    // The procedure is called directly and synchronously on the calling thread, whichever thread
    // owns the window; a missing window gives 0.
    return record->procedure(window, message, wParam, lParam);
}

LResult DefWindowProc(WindowHandle, std::uint32_t, std::uint64_t, std::int64_t) {
    // Nothing the system does by default for our hidden windows has an effect to produce here.
    return 0;
}

} // namespace Vantrel::Platform
