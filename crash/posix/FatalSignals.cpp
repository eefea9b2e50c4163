// Linux only: the crash reporter on fatal signals, /proc and libdw; the Windows build has crash/win32/.
#include "crash/FatalSignals.h"

#include "crash/CrashReporter.h"

#include <csignal>

namespace Vantrel {

void CatchFatalSignals() {
    for (int fatal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        CrashReporter_CatchSignal(fatal);
}

} // namespace Vantrel
