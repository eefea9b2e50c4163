// Reports of fatal conditions: written by the crashing thread itself, then the process ends.
#pragma once

namespace Vantrel::Crash {

/// Catches `signal` on an alternate stack (so a stack overflow is reported too) with a handler that
/// writes a report and then lets the signal end the process as it would have. False when it cannot.
bool CatchFatalSignal(int signal);

/// Writes the report of a fatal condition that is not a signal (`cause` says which) and ends the
/// process with SIGABRT, without a second report.
[[noreturn]] void ReportFatalCondition(const char* cause);

} // namespace Vantrel::Crash
