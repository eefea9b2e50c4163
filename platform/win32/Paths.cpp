// Windows only: the local application-data known folder, the current directory and the module path.
#include "platform/Paths.h"

#include "platform/win32/Win32.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace Vantrel::Platform {

// The default location of the local application-data folder (KF_FLAG_DEFAULT_PATH) rather than a
// redirected one; nullopt when the shell call fails.
std::optional<std::string> CacheFolder() {
    wchar_t* folder = nullptr;
    const HRESULT result =
        ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT_PATH, nullptr, &folder);
    // The string is freed below whether or not the call succeeded, and freeing a null pointer does
    // nothing.
    std::optional<std::string> path;
    if (SUCCEEDED(result) && folder != nullptr)
        path = Win32::Narrow(folder);
    ::CoTaskMemFree(folder);
    return path;
}

std::optional<std::string> CurrentDirectory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            return std::nullopt;
        // On success the count excludes the terminating zero and stays below the buffer size.
        // Example: a 300-character path with a 260-wide buffer returns 301, and the next call
        // returns 300.
        if (length < buffer.size()) {
            buffer.resize(length);
            return Win32::Narrow(buffer);
        }
        buffer.resize(length); // the length needed, terminating zero included
    }
}

std::optional<std::string> ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::nullopt;
        // A count equal to the buffer size means the path was cut short.
        if (length < buffer.size()) {
            buffer.resize(length);
            return Win32::Narrow(buffer);
        }
        buffer.resize(buffer.size() * 2); // cut short: try a larger buffer
    }
}

std::string ExecutableName() {
    const std::optional<std::string> path = ExecutablePath();
    // With no separator, npos + 1 wraps to 0 and the whole path is the name; empty when the path
    // is unknown.
    return path ? path->substr(path->find_last_of("\\/") + 1) : std::string();
}

} // namespace Vantrel::Platform
