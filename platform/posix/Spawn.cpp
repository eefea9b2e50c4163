// Linux only: fork/exec into a process group with a parent-death signal; nothing here is needed on Windows.
#include "platform/Spawn.h"

#include "platform/Process.h"
#include "platform/posix/Files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Vantrel::Platform {

namespace {

using Posix::LastError;

// Everything the child needs, prepared before fork: after it only async-signal-safe calls may run.
struct ChildPlan {
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::vector<InheritedHandle> handles;
    int output = -1;
    int devNull = -1;
    int reportFd = -1;
    pid_t parent = 0;
    int firstFree = 10;
};

[[noreturn]] void FailInChild(int reportFd) {
    const int error = errno;
    ssize_t ignored = ::write(reportFd, &error, sizeof error);
    static_cast<void>(ignored);
    ::_exit(127);
}

// A handle that already sits on a wanted number would be closed by the dup2 of another: move every source
// above all wanted numbers first.
int MoveHigh(int fd, int firstFree) {
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, firstFree);
}

[[noreturn]] void RunChild(ChildPlan& plan) {
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != plan.parent)
        ::_exit(127); // the parent thread is already gone
    plan.reportFd = MoveHigh(plan.reportFd, plan.firstFree);
    plan.devNull = MoveHigh(plan.devNull, plan.firstFree);
    plan.output = MoveHigh(plan.output, plan.firstFree);
    for (InheritedHandle& entry : plan.handles)
        entry.handle = MoveHigh(static_cast<int>(entry.handle), plan.firstFree);
    const int output = plan.output >= 0 ? plan.output : plan.devNull;
    if (::dup2(plan.devNull, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0)
        FailInChild(plan.reportFd);
    for (const InheritedHandle& entry : plan.handles)
        if (::dup2(static_cast<int>(entry.handle), entry.childNumber) < 0)
            FailInChild(plan.reportFd);
    // Handles of ours that were not marked close-on-exec must not reach the child.
    for (int fd = 3; fd < plan.firstFree; ++fd)
        if (std::none_of(plan.handles.begin(), plan.handles.end(),
                         [fd](const InheritedHandle& entry) { return entry.childNumber == fd; }))
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::syscall(SYS_close_range, plan.firstFree, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    FailInChild(plan.reportFd);
}

// The child reports a failed exec through a close-on-exec pipe: end of stream means the exec went through.
std::error_code ReadChildReport(int reportFd) {
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(reportFd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error) ? std::error_code(error, std::generic_category())
                                                     : std::error_code();
}

struct GroupMember {
    Pid group = 0;
    bool ended = false;
};

// State and process group from /proc/<pid>/stat; the command name before them may hold spaces and ')'.
std::optional<GroupMember> MemberOf(Pid pid) {
    const std::optional<std::string> stat =
        Posix::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", 4096);
    const std::size_t close = stat ? stat->rfind(')') : std::string::npos;
    if (close == std::string::npos)
        return std::nullopt;
    char state = 0;
    int parent = 0;
    int group = 0;
    if (std::sscanf(stat->c_str() + close + 1, " %c %d %d", &state, &parent, &group) != 3)
        return std::nullopt;
    return GroupMember{group, state == 'Z' || state == 'X'};
}

std::string_view VariableName(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

// Our environment with the request's entries in place of those of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& added) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::none_of(added.begin(), added.end(), [entry](const std::string& replacing) {
                return VariableName(replacing) == VariableName(*entry);
            }))
            environment.emplace_back(*entry);
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// `texts` and `environment` keep the strings argv and envp point into; they must outlive the fork.
ChildPlan PlanFor(const SpawnRequest& request, std::vector<std::string>& texts,
                  std::vector<std::string>& environment) {
    texts = {request.program};
    texts.insert(texts.end(), request.arguments.begin(), request.arguments.end());
    environment = ChildEnvironment(request.environment);
    ChildPlan plan;
    plan.argv = Pointers(texts);
    plan.envp = Pointers(environment);
    plan.handles = request.handles;
    plan.output = static_cast<int>(request.outputHandle);
    plan.parent = ::getpid();
    for (const InheritedHandle& entry : request.handles)
        plan.firstFree = std::max(plan.firstFree, entry.childNumber + 1);
    return plan;
}

// Signals stay blocked across fork so that no handler of ours runs in the child before exec.
pid_t ForkChild(ChildPlan& plan) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0)
        RunChild(plan);
    const int forkErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = forkErrno;
    return pid;
}

} // namespace

std::error_code Spawn(const SpawnRequest& request, Pid& child) {
    if (::access(request.program.c_str(), X_OK) != 0)
        return LastError();
    std::vector<std::string> texts;
    std::vector<std::string> environment;
    ChildPlan plan = PlanFor(request, texts, environment);
    int report[2] = {-1, -1};
    plan.devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (plan.devNull < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        const std::error_code error = LastError();
        ::close(plan.devNull);
        return error;
    }
    plan.reportFd = report[1];
    const pid_t pid = ForkChild(plan);
    const std::error_code forkError = pid < 0 ? LastError() : std::error_code();
    ::close(report[1]);
    ::close(plan.devNull);
    const std::error_code error = forkError ? forkError : ReadChildReport(report[0]);
    ::close(report[0]);
    if (error) {
        while (pid > 0 && ::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
    ::setpgid(pid, pid); // also here, so the group exists before the caller signals it
    child = pid;
    return {};
}

std::error_code SignalProcessGroup(Pid leader, EndSignal signal) {
    if (leader <= 0)
        return std::make_error_code(std::errc::invalid_argument);
    return ::kill(-leader, signal == EndSignal::Kill ? SIGKILL : SIGTERM) == 0 ? std::error_code()
                                                                               : LastError();
}

bool ProcessGroupExists(Pid leader) {
    if (leader <= 0 || ::kill(-leader, 0) != 0)
        return false;
    for (const Pid pid : ListProcessIds()) {
        const std::optional<GroupMember> member = MemberOf(pid);
        if (member && member->group == leader && !member->ended)
            return true;
    }
    return false;
}

bool TryReapChild(Pid child) {
    for (;;) {
        const pid_t got = ::waitpid(child, nullptr, WNOHANG);
        if (got == child || (got < 0 && errno == ECHILD))
            return true;
        if (got == 0 || errno != EINTR)
            return false;
    }
}

} // namespace Vantrel::Platform
