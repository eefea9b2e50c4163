// Looking for processes a test may have left behind.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Vantrel::Testing {

/// Processes whose command line mentions `text`.
inline std::vector<int> ProcessesMentioning(const std::string& text) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "cmdline");
        const std::string commandLine{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (commandLine.find(text) != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

} // namespace Vantrel::Testing
