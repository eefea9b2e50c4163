// What a report needs that must be ready before any crash: a signal handler can only copy it out.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

namespace Vantrel::Crash {

constexpr std::size_t PathCapacity = 4096;

/// The reporter's settings, given on ordinary threads before the handlers can run.
struct ReportSetup {
    char application[128] = "";
    char folder[PathCapacity] = "";
    /// This program, started again to symbolize a report.
    char executable[PathCapacity] = "";
    std::atomic<bool> clientExited{false};
};

/// The process's one setup, in static storage.
ReportSetup& Setup();

/// Replaces the info fields that a later fatal report shows; ordinary threads only. Ignored once a fatal
/// report has begun.
void PublishFields(std::string_view text);

/// The fields published last, and from now on never replaced; safe inside a signal handler.
std::string_view FreezeFields();

} // namespace Vantrel::Crash
