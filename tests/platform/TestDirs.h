// Scratch directories and environment overrides for tests that touch files and settings.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace Vantrel::Testing {

/// A fresh directory under the system temp folder, removed with everything in it at scope exit.
class TempDir {
public:
    TempDir() {
        // create_directory is false for a name that exists: another name is drawn until one is new.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() / ("pelto-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path = candidate;
            }
        }
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;
};

/// Sets (or with nullopt unsets) an environment variable.
inline void SetEnv(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    // An empty value removes the variable, as unset does.
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
#endif
}

/// Sets (or with nullopt unsets) an environment variable and restores the old value at scope exit.
class ScopedEnv {
public:
    ScopedEnv(const char* variableName, std::optional<std::string> value) : name(variableName) {
        if (const char* old = std::getenv(name)) {
            previous = old;
        }
        Apply(value);
    }
    ~ScopedEnv() { Apply(previous); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Apply(const std::optional<std::string>& value) { SetEnv(name, value); }

    const char* name;
    std::optional<std::string> previous;
};

/// Writes `text` to `path`, creating the parent folders.
inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

/// The whole content of a file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) {
        text << in.rdbuf();
    }
    return text.str();
}

/// A setting of a test process: text, or a 32-bit number (a DWORD in the registry).
struct TestSetting {
    std::string name;
    std::variant<std::string, std::uint32_t> value;
};

/// Gives this process settings of its own holding `settings`: a settings file under `directory` on Linux;
/// on Windows the registry of a HKEY_CURRENT_USER of this process's own, so that tests running at once
/// never share settings. False when the settings cannot be written. This function and the two below are
/// in pelto_test_log_settings, which keeps <windows.h> out of the tests that include this header.
bool UseTestSettings(const std::filesystem::path& directory, const std::vector<TestSetting>& settings);

/// Returns this process to the user's own settings.
void DropTestSettings();

/// Turns this process's log on at every level into Pelto.log in `directory`, through UseTestSettings.
bool EnableLogSettings(const std::filesystem::path& directory);

/// Settings of this process's own for a scope (see UseTestSettings).
class ScopedTestSettings {
public:
    ScopedTestSettings(const std::filesystem::path& directory, const std::vector<TestSetting>& settings)
        : applied(UseTestSettings(directory, settings)) {}
    ~ScopedTestSettings() { DropTestSettings(); }
    ScopedTestSettings(const ScopedTestSettings&) = delete;
    ScopedTestSettings& operator=(const ScopedTestSettings&) = delete;

    const bool applied;
};

} // namespace Vantrel::Testing
