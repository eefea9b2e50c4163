// Windows only: append-only files shared with other processes (what _fsopen(..., "a", _SH_DENYNO) gives).
#include "platform/File.h"

#include "platform/win32/Win32.h"

#include <algorithm>
#include <climits>

namespace Vantrel::Platform {

// With append access alone the system moves to the end and writes in one step, which keeps writers of
// several processes apart. A planted link is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) and, like a
// pipe or a device, refused: only a plain disk file is kept.
AppendFile::AppendFile(const std::string& path) {
    const HANDLE file =
        ::CreateFileW(Win32::Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        openError = Win32::LastError();
        return;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool plainFile =
        ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information) &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (!plainFile) {
        openError = std::make_error_code(std::errc::invalid_argument);
        ::CloseHandle(file);
        return;
    }
    handle = reinterpret_cast<std::intptr_t>(file);
}

AppendFile::~AppendFile() {
    if (IsOpen())
        ::CloseHandle(Win32::AsHandle(handle));
}

std::error_code AppendFile::Append(std::string_view bytes) {
    if (!IsOpen())
        return std::make_error_code(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), UINT_MAX));
        if (!::WriteFile(Win32::AsHandle(handle), bytes.data(), chunk, &written, nullptr))
            return Win32::LastError();
        bytes.remove_prefix(written);
    }
    return {};
}

} // namespace Vantrel::Platform
