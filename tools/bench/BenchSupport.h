// Small pieces the benchmark tools share: percentiles, wall-clock stamps, integer options, CPU time, memory.
#pragma once

#include "platform/ProcessTree.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace Vantrel::Bench {

/// The value below which `fraction` of `values` lie (0 for none).
inline double Percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

/// Seconds since the epoch, the clock of Chromium's frame timestamps.
inline double EpochSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// The value of "<prefix><number>" among the arguments, at least `minimum`; `fallback` when absent.
inline int IntOption(int argc, char** argv, std::string_view prefix, int fallback, int minimum) {
    for (int i = 1; i < argc; ++i)
        if (const std::string_view argument(argv[i]); argument.starts_with(prefix))
            return std::max(minimum, std::atoi(argv[i] + prefix.size()));
    return fallback;
}

/// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline long StatusKilobytes(Platform::Pid pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

/// CPU time (user and system) one process has spent; 0 for one that is gone.
inline double ProcessCpuSeconds(Platform::Pid pid) {
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat) || stat.rfind(')') == std::string::npos)
        return 0.0;
    // After the name: state is field 0, utime field 11 and stime field 12.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double seconds = 0;
    for (int index = 0; index <= 12 && fields >> field; ++index)
        if (index >= 11)
            seconds += std::atof(field.c_str()) / ticks;
    return seconds;
}

/// CPU time (user and system) a process and every process below it have spent; 0 for one that is gone.
inline double ProcessTreeCpuSeconds(Platform::Pid root) {
    double seconds = ProcessCpuSeconds(root);
    for (const Platform::DescendantProcess& process : Platform::ProcessDescendants(root))
        seconds += ProcessCpuSeconds(process.id);
    return seconds;
}

} // namespace Vantrel::Bench
