// Small pieces the benchmark tools share: percentiles, wall-clock stamps, integer options.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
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

} // namespace Vantrel::Bench
