// The processor's fatal conditions, as each system names them.
#pragma once

namespace Vantrel {

/// Routes the system's fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT where they exist) into the
/// crash reporter.
void CatchFatalSignals();

} // namespace Vantrel
