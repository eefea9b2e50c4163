// Windows only: folder locks through a file inside the folder held open without sharing.
#include "platform/FolderLock.h"

#include "platform/win32/Win32.h"

#include <filesystem>
#include <io.h>

namespace Vantrel::Platform {

namespace {

constexpr char LockFileName[] = "/pelto.lock";

} // namespace

// The descriptor owns the file's handle: closing it closes both.
void FolderLock::Release() {
    if (handle >= 0)
        ::_close(handle);
    handle = -1;
}

// An open without sharing is the lock; the system closes the handle when the process ends however it ends.
// A planted link is opened as itself and, like anything but a plain disk file, refused.
std::error_code FolderLock::Acquire(const std::string& folder, FolderLock& lock) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(Win32::Widen(folder)), error);
    if (error)
        return error;
    const HANDLE file =
        ::CreateFileW(Win32::Widen(folder + LockFileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION
                   ? std::make_error_code(std::errc::resource_unavailable_try_again)
                   : Win32::LastError();
    BY_HANDLE_FILE_INFORMATION information{};
    const bool plainFile =
        ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information) &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    const int fd = plainFile ? ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), 0) : -1;
    if (fd < 0) {
        ::CloseHandle(file);
        return std::make_error_code(std::errc::invalid_argument);
    }
    lock.Release();
    lock.handle = fd;
    return {};
}

} // namespace Vantrel::Platform
