#include "app/StartReport.h"

#include "log/Log.h"
#include "platform/Pipe.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace Vantrel {

namespace {

constexpr std::string_view ReportSwitch = "--pelto_start_report=";

// Owned by the main thread, which alone starts pelto.
Platform::StreamHandle& Report() {
    static Platform::StreamHandle report;
    return report;
}

} // namespace

void OpenStartReport(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] ? argv[i] : "";
        if (!argument.starts_with(ReportSwitch))
            continue;
        const std::string_view number = argument.substr(ReportSwitch.size());
        Platform::NativeHandle handle = Platform::InvalidHandle;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), handle);
        // The standard streams are never the report: closing one would lose what pelto writes there.
        if (error == std::errc{} && end == number.data() + number.size() && handle > 2)
            Report() = Platform::StreamHandle(handle);
        return;
    }
}

void ReportFailedStart(const std::string& reason) {
    std::fprintf(stderr, "pelto: %s\n", reason.c_str());
    std::fflush(stderr);
    Log(LogLevel::Error, "Vantrel::ReportFailedStart", "pelto could not start: %s", reason.c_str());
    // One write of one short line: the host reads it whole or not at all.
    const std::string line = reason + "\n";
    if (Report().Valid())
        Report().Write(line.data(), line.size());
    Report().Close();
}

void CloseStartReport() {
    Report().Close();
}

} // namespace Vantrel
