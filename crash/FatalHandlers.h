// The fatal conditions of the run-time and of the processor, all ending in the crash reporter.
#pragma once

namespace Vantrel {

/// Routes an exception nobody caught (std::terminate), a failed allocation (the new handler) and the
/// fatal signals SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT into the crash reporter, process-wide.
void InstallFatalHandlers();

} // namespace Vantrel
