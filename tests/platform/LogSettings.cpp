// The log settings of a test process, apart from TestDirs.h so that <windows.h> and its macros
// (CreateWindow, SendMessage, ...) stay out of the tests that include it.
#include "tests/platform/TestDirs.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace Vantrel::Testing {

bool EnableLogSettings(const std::filesystem::path& directory) {
#if defined(_WIN32)
    const std::wstring stand = L"Software\\PeltoTests\\" + std::to_wstring(::GetCurrentProcessId());
    HKEY user = nullptr;
    HKEY settings = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, stand.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &user, nullptr) != ERROR_SUCCESS ||
        ::RegOverridePredefKey(HKEY_CURRENT_USER, user) != ERROR_SUCCESS ||
        ::RegCreateKeyExW(user, L"SOFTWARE\\Talvik\\Pelto", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &settings, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD logConf = 0x10006;
    const std::string path = directory.string();
    ::RegSetValueExW(settings, L"LogConf", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&logConf),
                     sizeof logConf);
    ::RegSetValueExA(settings, "LogFilePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size() + 1));
    ::RegCloseKey(settings);
    return true;
#else
    WriteFile(directory / "config/Talvik/Pelto.conf",
              "LogConf=0x10006\nLogFilePath=" + directory.string() + "\n");
    return setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1) == 0;
#endif
}

} // namespace Vantrel::Testing
