// Windows only: error and text helpers the win32 files share.
#pragma once

#include <windows.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

namespace Vantrel::Platform::Win32 {

/// A Win32 error number as an error code; the numbers that have a portable meaning compare equal to
/// their std::errc (no such file, access denied, broken pipe, no such process, ...).
std::error_code ErrorCode(DWORD error);

/// GetLastError() as an error code.
inline std::error_code LastError() {
    return ErrorCode(::GetLastError());
}

/// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

/// Waits at most `timeout` until one of the pipes has bytes to read or its other end has gone; true then.
/// Pipes opened without overlapped I/O cannot be waited on, so this looks at them in turn, more rarely as
/// the wait goes on (every 10 ms at most). A null handle is never readable.
bool WaitForPipeBytes(std::initializer_list<HANDLE> pipes, std::chrono::milliseconds timeout);

/// A handle of this layer as the HANDLE it is.
inline HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace Vantrel::Platform::Win32
