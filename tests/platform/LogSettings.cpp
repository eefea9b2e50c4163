// The settings of a test process, apart from TestDirs.h so that <windows.h> and its macros
// (CreateWindow, SendMessage, ...) stay out of the tests that include it.
#include "tests/platform/TestDirs.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace Vantrel::Testing {
namespace {

#if defined(_WIN32)
// A key named after this process's id, so test processes running at the same time get separate
// registry trees. DropTestSettings rebuilds the same name to delete it.
std::wstring StandInKey() {
    return L"Software\\PeltoTests\\" + std::to_wstring(::GetCurrentProcessId());
}
#endif

} // namespace

bool UseTestSettings(const std::filesystem::path& directory, const std::vector<TestSetting>& settings) {
#if defined(_WIN32)
    (void)directory; // the settings live in the registry
    // All three steps must succeed, or the function returns false. It creates a volatile
    // per-process key, redirects HKEY_CURRENT_USER in this process to it, and then creates the
    // settings key beneath it. Volatile keys do not survive a restart of the system.
    HKEY user = nullptr;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, StandInKey().c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &user, nullptr) != ERROR_SUCCESS ||
        ::RegOverridePredefKey(HKEY_CURRENT_USER, user) != ERROR_SUCCESS ||
        ::RegCreateKeyExW(user, L"SOFTWARE\\Talvik\\Pelto", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Every setting is still attempted after a failed one. The result is false if any write
    // failed.
    bool written = true;
    for (const TestSetting& setting : settings) {
        LSTATUS status = ERROR_SUCCESS;
        // A number is stored as a 4-byte REG_DWORD. Text is stored as REG_SZ with its terminating
        // NUL counted in the size, so "abc" is written as 4 bytes.
        if (const auto* number = std::get_if<std::uint32_t>(&setting.value)) {
            const DWORD value = *number;
            status = ::RegSetValueExA(key, setting.name.c_str(), 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&value), sizeof value);
        } else {
            const std::string& text = std::get<std::string>(setting.value);
            status = ::RegSetValueExA(key, setting.name.c_str(), 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(text.c_str()),
                                      static_cast<DWORD>(text.size() + 1));
        }
        written = written && status == ERROR_SUCCESS;
    }
    ::RegCloseKey(key);
    return written;
#else
    // Each setting becomes one name=value line with numbers in decimal, so {"LogConf", 0x10006u}
    // is written as "LogConf=65542".
    std::string file;
    for (const TestSetting& setting : settings) {
        const auto* number = std::get_if<std::uint32_t>(&setting.value);
        file += setting.name + "=" +
                (number ? std::to_string(*number) : std::get<std::string>(setting.value)) + "\n";
    }
    // The file is put where the settings reader looks below XDG_CONFIG_HOME, and the next step
    // points that variable at directory/config.
    WriteFile(directory / "config/Talvik/Pelto.conf", file);
    return setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1) == 0;
#endif
}

// On Windows the HKEY_CURRENT_USER redirection is removed first. The per-process key was created
// under the real hive, so the delete then removes it. Elsewhere only the variable is unset, and
// the written file stays in the directory.
void DropTestSettings() {
#if defined(_WIN32)
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, StandInKey().c_str());
#else
    unsetenv("XDG_CONFIG_HOME");
#endif
}

bool EnableLogSettings(const std::filesystem::path& directory) {
    // The log path setting is the directory's own path, and the number is passed through
    // unchanged.
    return UseTestSettings(directory, {{"LogConf", 0x10006u}, {"LogFilePath", directory.string()}});
}

} // namespace Vantrel::Testing
