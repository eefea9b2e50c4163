// Windows only: console control events (Ctrl+C, Ctrl+Break, closing the console, log-off, shut-down) noted
// for the frame loop instead of ending the process.
#include "platform/Signals.h"

#include <windows.h>

#include <atomic>

namespace Vantrel::Platform {
namespace {

std::atomic<bool> terminationRequested{false};

BOOL WINAPI NoteControlEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        terminationRequested = true;
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void WatchTerminationSignals() {
    ::SetConsoleCtrlHandler(NoteControlEvent, TRUE);
}

bool TerminationRequested() {
    return terminationRequested;
}

} // namespace Vantrel::Platform
