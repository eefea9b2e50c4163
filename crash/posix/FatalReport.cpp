// Linux only: the crash reporter on fatal signals, /proc and libdw; the Windows build has crash/win32/.
// Only async-signal-safe calls on the reporting path: it runs inside the fatal-signal handler.
#include "crash/FatalReport.h"

#include "crash/Backtrace.h"
#include "crash/FixedText.h"
#include "crash/ReportFile.h"
#include "crash/ReportSetup.h"
#include "crash/Symbolizer.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace Vantrel::Crash {

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<bool> reporting{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set inside a signal handler");

// A second thread that crashes while the first is reporting waits here: the first ends the process.
void WaitForTheFirstReport() {
    for (;;)
        ::pause();
}

void WriteFatalReport(std::string_view cause) {
    if (reporting.exchange(true))
        WaitForTheFirstReport();
    // Unwound first, before this function's own calls can disturb anything the unwinder reads.
    static Backtrace backtrace;
    CollectBacktrace(backtrace);
    const std::string_view fields = FreezeFields();
    static char pathText[PathCapacity + 64];
    FixedText path(pathText, sizeof pathText);
    const int fd = CreateReportFile(path);
    if (fd < 0)
        return;
    WriteReportHead(fd, cause, fields);
    WriteBacktrace(fd, backtrace);
    WriteMappingsOf(fd, backtrace);
    ::close(fd);
    RunSymbolizer(path.CString());
}

void DescribeSignal(FixedText& cause, const siginfo_t& info) {
    const char* name = ::sigabbrev_np(info.si_signo);
    cause.Add("signal ").AddDecimal(info.si_signo).Add(" (SIG").Add(name ? name : "?").Add("), code ");
    cause.AddDecimal(info.si_code);
    if (info.si_code <= 0)
        cause.Add(", sent by process ").AddDecimal(info.si_pid);
    else
        cause.Add(", address ").AddHex(reinterpret_cast<std::uintptr_t>(info.si_addr));
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
    char causeText[256];
    FixedText cause(causeText, sizeof causeText);
    DescribeSignal(cause, *info);
    WriteFatalReport(cause.View());
    // Back to the default action: a fault recurs when the handler returns, a sent signal is raised again
    // (blocked until then), and the process ends as it would have without the reporter.
    ::signal(signal, SIG_DFL);
    if (info->si_code <= 0 || signal == SIGABRT)
        ::raise(signal);
}

bool MakeAlternateStack() {
    // Static, so that it never has to be freed and exists before any overflow.
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    return ::sigaltstack(&alternate, nullptr) == 0;
}

} // namespace

bool CatchFatalSignal(int signal) {
    static const bool stackReady = MakeAlternateStack();
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fatal signal on the reporting thread ends the process at once rather than nesting.
    sigemptyset(&action.sa_mask);
    for (int fatal : FatalSignals)
        sigaddset(&action.sa_mask, fatal);
    return stackReady && ::sigaction(signal, &action, nullptr) == 0;
}

void ReportFatalCondition(const char* cause) {
    WriteFatalReport(cause);
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

} // namespace Vantrel::Crash
