// How a pelto that cannot start says why: one line on standard error, in the log, and on the host's start
// report, a pipe the host gives as "--pelto_start_report=<descriptor>" and reads when pelto could not be
// reached (the SDK does).
#pragma once

#include <string>

namespace Vantrel {

/// Takes the descriptor of "--pelto_start_report=<n>" from the command line; none when the switch is
/// missing or names a standard stream. Call first thing in main, before anything opens a file.
void OpenStartReport(int argc, const char* const* argv);

/// Says why pelto could not start: "pelto: <reason>" on standard error, the reason alone on the start
/// report (which then closes), ERROR "pelto could not start: <reason>" in the log.
void ReportFailedStart(const std::string& reason);

/// pelto has started and the host can reach it: the start report closes unused.
void CloseStartReport();

} // namespace Vantrel
