// Windows only: the watched process's handle, waited on next to a wake-up event.
#include "platform/ProcessWatch.h"

#include "platform/win32/Win32.h"

namespace Vantrel::Platform {

std::error_code ProcessWatch::Open(Pid watched, bool pin) {
    pid = watched;
    const HANDLE wakeEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (wakeEvent == nullptr)
        return Win32::LastError();
    wakeRead = StreamHandle(reinterpret_cast<NativeHandle>(wakeEvent));
    if (!pin || pid <= 0)
        return {};
    const HANDLE process =
        ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process != nullptr)
        processHandle = StreamHandle(reinterpret_cast<NativeHandle>(process));
    else if (::GetLastError() == ERROR_INVALID_PARAMETER)
        vanished = true;
    // Access refused (another user's process) leaves the watch polling.
    return {};
}

ProcessWatch::Outcome ProcessWatch::Wait(std::chrono::milliseconds pollPeriod, ProcessStatus& status) {
    if (vanished)
        return Outcome::NotFound;
    HANDLE waited[2] = {Win32::AsHandle(wakeRead.Get()), nullptr};
    DWORD count = 1;
    if (processHandle.Valid())
        waited[count++] = Win32::AsHandle(processHandle.Get());
    const DWORD timeout = processHandle.Valid() ? INFINITE : static_cast<DWORD>(pollPeriod.count());
    const DWORD ready = ::WaitForMultipleObjects(count, waited, FALSE, timeout);
    if (ready == WAIT_OBJECT_0) {
        ::ResetEvent(waited[0]);
        return Outcome::Woken;
    }
    if (processHandle.Valid()) {
        // The handle pins the process: its exit code stays readable and its id cannot be reused.
        status = {};
        DWORD exitCode = 0;
        if (ready != WAIT_OBJECT_0 + 1 || !::GetExitCodeProcess(waited[1], &exitCode))
            return Outcome::Running;
        status = {true, static_cast<int>(exitCode)};
        return Outcome::Ended;
    }
    return Query(status);
}

void ProcessWatch::Wake() {
    ::SetEvent(Win32::AsHandle(wakeRead.Get()));
}

} // namespace Vantrel::Platform
