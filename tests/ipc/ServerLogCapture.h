// The process log of a test, turned on through the settings file and read back from its log file.
#pragma once

#include "log/Log.h"
#include "tests/platform/TestDirs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>

namespace Vantrel::Testing {

namespace Detail {

// Runs before main, so before the first Log call configures the process logger: every level goes to
// Pelto.log in a fresh directory, which is removed after the logger has written its last line.
inline std::string EnableProcessLog() {
    static char removed[512] = "";
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "pelto-server-log-";
    std::random_device random;
    std::string directory;
    for (int attempt = 0; attempt < 100 && directory.empty(); ++attempt) {
        const std::string candidate = base.string() + std::to_string(random());
        std::error_code error;
        if (candidate.size() < sizeof removed && std::filesystem::create_directory(candidate, error)) {
            directory = candidate;
        }
    }
    if (directory.empty() || !EnableLogSettings(directory)) {
        return {};
    }
    // Registered before the logger registers its own exit handler, so it runs after that one. The name is
    // kept in a plain array: static strings may already be destroyed by then.
    std::memcpy(removed, directory.c_str(), directory.size() + 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(removed, ignored);
    });
    return directory;
}

inline const std::string LogDirectory = EnableProcessLog();

inline std::string LevelName(int level) {
    static const char* const names[] = {"UNKNOWN", "CRITICAL", "ERROR", "WARNING",
                                        "INFO",    "VERBOSE",  "DEBUG"};
    const std::string name = names[level >= 1 && level <= 6 ? level : 0];
    return std::string(8 - name.size(), ' ') + name;
}

} // namespace Detail

/// Reads the lines the process logs from the moment of its construction on. The log thread writes every
/// 100 ms, so a line is looked for with WaitFor; Has only sees lines already written (lines are written
/// in order, so after WaitFor found a line, Has sees every line logged before it).
class LogCapture {
public:
    // The capture starts after a line of its own, not at the file's size: lines that an earlier test
    // logged may still be queued then, and are written after that size was taken.
    LogCapture() : number(++captures) { Log(LogLevel::Info, StartTag, "capture %d", number); }

    /// Waits at most `timeout` until `count` lines of `level` from `tag` have a message starting with `text`.
    bool WaitFor(int level, std::string_view tag, std::string_view text, std::size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Count(level, tag, text) < count) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    bool Has(int level, std::string_view tag, std::string_view text) const {
        return Count(level, tag, text) > 0;
    }

private:
    static constexpr const char* StartTag = "Vantrel::Testing::LogCapture";

    std::size_t Count(int level, std::string_view tag, std::string_view text) const {
        std::ifstream file(path);
        const std::string start = "\t" + std::string(StartTag) + " - capture " + std::to_string(number);
        const std::string levelField = "[" + Detail::LevelName(level) + "] ";
        const std::string message = "\t" + std::string(tag) + " - " + std::string(text);
        bool started = false;
        std::size_t found = 0;
        for (std::string line; std::getline(file, line);) {
            if (!started) {
                started = line.ends_with(start);
                continue;
            }
            found += line.find(levelField) != std::string::npos && line.find(message) != std::string::npos;
        }
        return found;
    }

    static inline int captures = 0;
    std::string path = Detail::LogDirectory + "/Pelto.log";
    int number;
};

} // namespace Vantrel::Testing
