// Names for a report's raw frames. Reading debug information allocates and takes locks, which a signal
// handler must not do, so a fresh process of this program does it after the raw report is written.
#pragma once

namespace Vantrel::Crash {

/// The switch that starts this program as the symbolizer of the report named after it.
constexpr const char* SymbolizeSwitch = "--symbolize-crash-report";

/// Starts this program with SymbolizeSwitch and `reportPath`, and waits for it, 10 s at most.
/// Async-signal-safe.
void RunSymbolizer(const char* reportPath);

/// Appends "symbolized:" and each frame's function, source line and file to the report at `reportPath`.
/// False (nothing appended) when the file is not a raw report.
bool SymbolizeReport(const char* reportPath);

} // namespace Vantrel::Crash
