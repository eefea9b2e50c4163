// The report file: its name and place, and the lines every report starts with.
#pragma once

#include "crash/FixedText.h"

#include <string_view>

namespace Vantrel::Crash {

/// First line of every report.
constexpr std::string_view ReportTitle = "pelto crash report\n";

/// Creates a new report file in the report folder (making the missing folders) and puts its path in
/// `path`; the open descriptor, or -1. Async-signal-safe.
int CreateReportFile(FixedText& path);

/// Writes the title, the application, process, thread, time, `cause`, whether the client had exited, and
/// the info `fields`. Async-signal-safe.
void WriteReportHead(int fd, std::string_view cause, std::string_view fields);

} // namespace Vantrel::Crash
