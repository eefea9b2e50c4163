/*
 * Writes pelto's log settings as two values of a volatile registry key, returning an empty string
 * on success and otherwise the call that failed with its status code.
 */
#include "tests/e2e/win32/RegistrySettings.h"

#include <windows.h>

namespace Vantrel::Testing {

std::string WriteLogSettings(const std::filesystem::path& logs) {
    HKEY key = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Talvik\\Pelto", 0, nullptr,
                                       REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return "RegCreateKeyExW failed: " + std::to_string(status);
    // A number is read from any value of four bytes.
    const DWORD logConf = 0x10006;
    // The byte count written for the path includes the terminating null, so a 10-character path
    // takes 22 bytes.
    const std::wstring logPath = logs.wstring();
    status = ::RegSetValueExW(key, L"LogConf", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&logConf),
                              sizeof logConf);
    // The path is set only if the number was, so the returned status is that of the first write to
    // fail.
    if (status == ERROR_SUCCESS)
        status =
            ::RegSetValueExW(key, L"LogFilePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(logPath.c_str()),
                             static_cast<DWORD>((logPath.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string() : "RegSetValueExW failed: " + std::to_string(status);
}

} // namespace Vantrel::Testing
