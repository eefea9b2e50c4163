// POSIX only: spawning and reaping the pelto process. Nothing here may be needed by the Windows build.
#include "sdk/PeltoProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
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

ProcessExit FromStatus(int status) {
    return WIFSIGNALED(status) ? ProcessExit{0, WTERMSIG(status)} : ProcessExit{WEXITSTATUS(status), 0};
}

} // namespace

PeltoProcess::~PeltoProcess() {
    Kill();
}

PeltoProcess::PeltoProcess(PeltoProcess&& other) noexcept
    : processId(std::exchange(other.processId, 0)), isChild(std::exchange(other.isChild, false)),
      exit(std::exchange(other.exit, std::nullopt)) {}

PeltoProcess& PeltoProcess::operator=(PeltoProcess&& other) noexcept {
    if (this != &other) {
        Kill();
        processId = std::exchange(other.processId, 0);
        isChild = std::exchange(other.isChild, false);
        exit = std::exchange(other.exit, std::nullopt);
    }
    return *this;
}

std::error_code PeltoProcess::Start(const std::string& executable,
                                    const std::vector<std::string>& extraArguments, PeltoProcess& process) {
    std::vector<std::string> arguments{executable, "--pelto_pid=" + std::to_string(CurrentProcessId())};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        return {error, std::generic_category()};
    }
    PeltoProcess started;
    started.processId = static_cast<std::uint32_t>(child);
    started.isChild = true;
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
