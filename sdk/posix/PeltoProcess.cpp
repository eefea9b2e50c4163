// POSIX only: spawning and reaping the pelto process. Nothing here may be needed by the Windows build.
#include "sdk/PeltoProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace Vantrel::Sdk {

static_assert(sizeof(std::uint32_t) >= sizeof(pid_t));

namespace {

// pelto finds the pipe for its start report under this number.
constexpr int StartReportNumber = 3;
// One line is expected; more is cut.
constexpr std::size_t MaxStartFailure = 4096;

ProcessExit FromStatus(int status) {
    return WIFSIGNALED(status) ? ProcessExit{0, WTERMSIG(status)} : ProcessExit{WEXITSTATUS(status), 0};
}

void CloseReport(int& report) {
    if (report >= 0) {
        ::close(report);
    }
    report = -1;
}

} // namespace

PeltoProcess::~PeltoProcess() {
    Kill();
    CloseReport(startReport);
}

PeltoProcess::PeltoProcess(PeltoProcess&& other) noexcept
    : processId(std::exchange(other.processId, 0)), isChild(std::exchange(other.isChild, false)),
      exit(std::exchange(other.exit, std::nullopt)), startReport(std::exchange(other.startReport, -1)),
      startFailure(std::exchange(other.startFailure, {})) {}

PeltoProcess& PeltoProcess::operator=(PeltoProcess&& other) noexcept {
    if (this != &other) {
        Kill();
        CloseReport(startReport);
        processId = std::exchange(other.processId, 0);
        isChild = std::exchange(other.isChild, false);
        exit = std::exchange(other.exit, std::nullopt);
        startReport = std::exchange(other.startReport, -1);
        startFailure = std::exchange(other.startFailure, {});
    }
    return *this;
}

std::error_code PeltoProcess::Start(const std::string& executable,
                                    const std::vector<std::string>& extraArguments, PeltoProcess& process) {
    std::vector<std::string> arguments{executable, "--pelto_pid=" + std::to_string(CurrentProcessId())};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    arguments.push_back("--pelto_start_report=" + std::to_string(StartReportNumber));
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Both ends are closed on exec: the child gets its copy of the write end through the dup2 alone, so no
    // other process the host starts meanwhile holds it (and keeps the report from ending).
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) {
        return {errno, std::generic_category()};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], StartReportNumber);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CloseReport(report[1]);
    if (error != 0) {
        CloseReport(report[0]);
        return {error, std::generic_category()};
    }
    PeltoProcess started;
    started.processId = static_cast<std::uint32_t>(child);
    started.isChild = true;
    started.startReport = report[0];
    process = std::move(started);
    return {};
}

std::uint32_t PeltoProcess::CurrentProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

std::optional<ProcessExit> PeltoProcess::TryReap() {
    if (exit || !isChild) {
        return exit;
    }
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(static_cast<pid_t>(processId), &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == static_cast<pid_t>(processId)) {
        exit = FromStatus(status);
    }
    return exit;
}

std::optional<ProcessExit> PeltoProcess::WaitForExit(std::chrono::milliseconds timeout) {
    // Polling keeps the wait bounded without touching SIGCHLD, which belongs to the host.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    while (isChild && !TryReap() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
    return exit;
}

// pelto writes its one line and exits, or closes the report once it started: either way everything is
// there when the report ends, and nothing while pelto is still starting.
std::string PeltoProcess::StartFailure() {
    while (startReport >= 0 && startFailure.size() < MaxStartFailure) {
        char buffer[512];
        const ssize_t got =
            ::read(startReport, buffer, std::min(sizeof buffer, MaxStartFailure - startFailure.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0 || errno != EAGAIN) {
                CloseReport(startReport);
            }
            break;
        }
        startFailure.append(buffer, static_cast<std::size_t>(got));
    }
    return startFailure.substr(0, startFailure.find('\n'));
}

void PeltoProcess::Kill() {
    if (!isChild || TryReap()) {
        return;
    }
    ::kill(static_cast<pid_t>(processId), SIGKILL);
    int status = 0;
    while (::waitpid(static_cast<pid_t>(processId), &status, 0) < 0 && errno == EINTR) {
    }
    exit = FromStatus(status);
}

} // namespace Vantrel::Sdk
