// Per-thread message queues of the window table: post, peek, translate, dispatch (on every system).
#include "platform/WinApiConstants.h"
#include "platform/portable/WindowTable.h"

namespace Vantrel::Platform {
namespace {

void Enqueue(Posix::ThreadState& thread, const Message& message) {
    std::lock_guard guard(thread.queueLock);
    thread.posted.push_back(message);
}

char LetterCharacter(int virtualKey) {
    const bool controlOnly = GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
    if (controlOnly) {
        return static_cast<char>(virtualKey - VK_A + 1); // Ctrl+A is 1, as in a terminal
    }
    const bool upper = (GetKeyState(VK_SHIFT) < 0) != ((GetKeyState(VK_CAPITAL) & 1) != 0);
    return static_cast<char>(upper ? virtualKey : virtualKey - VK_A + 'a');
}

// The character a key press makes on a US keyboard layout; 0 for keys that make none.
char CharacterOf(int virtualKey) {
    if (virtualKey >= VK_A && virtualKey <= VK_Z) {
        return LetterCharacter(virtualKey);
    }
    if (virtualKey >= VK_0 && virtualKey <= VK_9) {
        return GetKeyState(VK_SHIFT) < 0 ? ")!@#$%^&*("[virtualKey - VK_0] : static_cast<char>(virtualKey);
    }
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) {
        return static_cast<char>('0' + virtualKey - VK_NUMPAD0);
    }
    switch (virtualKey) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return '\b';
    case VK_TAB:
        return '\t';
    case VK_ESCAPE:
        return '\x1b';
    case VK_MULTIPLY:
        return '*';
    case VK_ADD:
        return '+';
    case VK_SUBTRACT:
        return '-';
    case VK_DECIMAL:
        return '.';
    case VK_DIVIDE:
        return '/';
    default:
        return 0;
    }
}

} // namespace

bool PostMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    // A message for no window is a thread message for the caller, as on Windows.
    if (window == 0) {
        Enqueue(*Posix::CurrentThread(), {0, message, wParam, lParam});
        return true;
    }
    std::optional<Posix::WindowRecord> record = Posix::WindowTable::Get().Find(window);
    if (!record) {
        return false;
    }
    Enqueue(*record->owner, {window, message, wParam, lParam});
    return true;
}

void PostQuitMessage(int exitCode) {
    // Not queued: WM_QUIT is handed out only once every posted message has been taken.
    Posix::ThreadState& thread = *Posix::CurrentThread();
    std::lock_guard guard(thread.queueLock);
    thread.quitPosted = true;
    thread.quitCode = exitCode;
}

bool PeekMessage(Message& message) {
    Posix::ThreadState& thread = *Posix::CurrentThread();
    std::lock_guard guard(thread.queueLock);
    if (!thread.posted.empty()) {
        message = thread.posted.front();
        thread.posted.pop_front();
        return true;
    }
    if (thread.quitPosted) {
        thread.quitPosted = false;
        message = {0, WM_QUIT, static_cast<std::uint64_t>(thread.quitCode), 0};
        return true;
    }
    return false;
}

bool TranslateMessage(const Message& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) {
        return false;
    }
    const char character = CharacterOf(static_cast<int>(message.wParam & 0xff));
    if (character == 0) {
        return false;
    }
    const std::uint32_t charMessage = message.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    return PostMessage(message.window, charMessage, static_cast<unsigned char>(character), message.lParam);
}

LResult DispatchMessage(const Message& message) {
    if (message.window == 0) {
        return 0;
    }
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

} // namespace Vantrel::Platform
