// Linux only: the crash reporter on fatal signals, /proc and libdw; the Windows build has crash/win32/.
// Only async-signal-safe calls here: this runs inside the fatal-signal handler.
#include "crash/ReportSetup.h"
#include "crash/Symbolizer.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace Vantrel::Crash {

namespace {

constexpr long WaitSeconds = 10;
constexpr long PollNanoseconds = 20'000'000;

bool WaitForChild(pid_t child) {
    for (long waited = 0; waited < WaitSeconds * 1'000'000'000L; waited += PollNanoseconds) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
            return true;
        const timespec pause{0, PollNanoseconds};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

} // namespace

void RunSymbolizer(const char* reportPath) {
    char* executable = Setup().executable;
    if (executable[0] == '\0')
        return;
    // _Fork, not fork: it runs no fork handlers, which may take locks the crashed thread holds.
    const pid_t child = ::_Fork();
    if (child == 0) {
        // The handler blocks the fatal signals, and a new program inherits the mask.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        char* arguments[] = {executable, const_cast<char*>(SymbolizeSwitch), const_cast<char*>(reportPath),
                             nullptr};
        ::execve(executable, arguments, environ);
        ::_exit(127);
    }
    if (child < 0)
        return;
    if (!WaitForChild(child)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

} // namespace Vantrel::Crash
