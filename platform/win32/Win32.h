// Windows only: error and text helpers the win32 files share.
#pragma once

#include <windows.h>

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

/// A handle of this layer as the HANDLE it is.
inline HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace Vantrel::Platform::Win32
