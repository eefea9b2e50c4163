// A short description of the machine for pages that ask for it.
#pragma once

#include "platform/SystemFacts.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Vantrel {

/// What the report is made of; each fact may be missing on its own.
struct SystemFacts {
    std::optional<Platform::OsDescription> os;
    std::optional<Platform::CpuDescription> cpu;
    std::optional<std::uint64_t> memoryBytes;
    /// Vendor and device id of the first display adapter (the software one when there is no card).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> adapter;
    std::vector<Platform::FixedDrive> drives;
};

/// Bytes in GiB rounded half away from zero to one decimal, printed with two: "8.10GB".
std::string GibText(std::uint64_t bytes);

/// The compact JSON object of the report: "CPU", "HDD", "Memory", "OS", "VGA" (in that order) for the
/// facts present, or "null" when none is. There is no "DirectX" member on this system.
std::string FormatSystemInfoReport(const SystemFacts& facts);

/// Reads every fact anew from the running system.
SystemFacts CollectSystemFacts(const Platform::SystemFactSources& sources = {});

/// FormatSystemInfoReport(CollectSystemFacts()).
std::string GetSystemInfoReport();

/// The report as last collected, collected anew once it is older than `maxAge`: pages may ask for it
/// thousands of times a second, each time on the main thread, and what it tells hardly changes (free disk
/// space a little). One thread.
class SystemInfoReportCache {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration DefaultMaxAge = std::chrono::seconds(5);

    explicit SystemInfoReportCache(std::function<std::string()> collector = GetSystemInfoReport,
                                   Clock::duration maxAge = DefaultMaxAge);

    const std::string& Report(Clock::time_point now = Clock::now());

private:
    const std::function<std::string()> collect;
    const Clock::duration maxAge;
    std::string report;
    std::optional<Clock::time_point> collectedAt;
};

} // namespace Vantrel
