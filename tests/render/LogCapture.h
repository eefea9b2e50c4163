// Captures what the process-wide log writes, by turning it on into a file of a temporary directory.
#pragma once

#include "log/Log.h"
#include "tests/platform/TestDirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Vantrel::Testing {

/// The settings that turn the log on at DEBUG into one file. Install it with
/// testing::AddGlobalTestEnvironment before anything logs: the logger reads its settings once.
class LogToFile : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(EnableLogSettings(directory.path));
        logFile = directory.path / "Pelto.log";
    }

    static inline std::filesystem::path logFile;

private:
    TempDir directory;
};

/// The lines logged between construction and Lines(), as "LEVEL tag - message" with the level's name
/// unpadded, keeping only tags that start with `tagPrefix`.
class LogRecording {
public:
    explicit LogRecording(std::string tagPrefix) : prefix(std::move(tagPrefix)), number(++recordings) {
        Log(LogLevel::Info, MarkerTag, "begin %d", number);
    }

    std::vector<std::string> Lines() const {
        // The log thread writes lines in order: once the end marker is in the file, so is the rest.
        const std::string begin = MarkerTag + std::string(" - begin ") + std::to_string(number) + "\n";
        const std::string end = MarkerTag + std::string(" - end ") + std::to_string(number) + "\n";
        Log(LogLevel::Info, MarkerTag, "end %d", number);
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((text = ReadFile(LogToFile::logFile)).find(end) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto first = text.find(begin);
        const auto last = text.find(end);
        if (first == std::string::npos || last == std::string::npos) {
            ADD_FAILURE() << "the log markers never arrived";
            return {};
        }
        std::vector<std::string> lines;
        std::istringstream in(text.substr(first + begin.size(), last - first - begin.size()));
        for (std::string line; std::getline(in, line);) {
            const std::string kept = Simplify(line);
            const auto space = kept.find(' ');
            if (space != std::string::npos && kept.compare(space + 1, prefix.size(), prefix) == 0) {
                lines.push_back(kept);
            }
        }
        return lines;
    }

private:
    static constexpr const char* MarkerTag = "Vantrel::Testing::LogRecording";

    // "[stamp] [   DEBUG] [exe(pid)]\ttag - message" becomes "DEBUG tag - message".
    static std::string Simplify(const std::string& line) {
        const auto open = line.find("] [");
        const auto close = line.find(']', open + 3);
        const auto tab = line.find('\t');
        if (open == std::string::npos || close == std::string::npos || tab == std::string::npos) {
            return {};
        }
        std::string level = line.substr(open + 3, close - open - 3);
        level.erase(0, level.find_first_not_of(' '));
        return level + ' ' + line.substr(tab + 1);
    }

    static inline int recordings = 0;
    std::string prefix;
    int number;
};

} // namespace Vantrel::Testing
