// The pelto main process as the host sees it: started by the host, or started elsewhere and attached to.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace Vantrel::Sdk {

/// How a pelto process ended.
struct ProcessExit {
    /// The process's exit code; 0 when a signal ended it.
    int exitCode = 0;
    /// The signal that ended the process; 0 when it exited by itself.
    int signal = 0;

    bool operator==(const ProcessExit&) const = default;
};

/// A pelto main process. One that this object started is its child: its exit can be waited for, and
/// it is killed when the object is destroyed while it still runs (send TerminateApp and wait first).
class PeltoProcess {
public:
    PeltoProcess() = default;
    ~PeltoProcess();
    PeltoProcess(PeltoProcess&& other) noexcept;
    PeltoProcess& operator=(PeltoProcess&& other) noexcept;
    PeltoProcess(const PeltoProcess&) = delete;
    PeltoProcess& operator=(const PeltoProcess&) = delete;

    /// Starts `executable` with "--pelto_pid=<this process's id>" followed by `extraArguments`
    /// (for example "--language=ko-KR"). The child inherits the environment and, on Linux, one descriptor
    /// of ours: the pipe on which it says why it could not start (see StartFailure).
    static std::error_code Start(const std::string& executable,
                                 const std::vector<std::string>& extraArguments, PeltoProcess& process);

    /// A pelto process started elsewhere with this process's id as "--pelto_pid". Its exit cannot be
    /// waited for and it is never killed by this object.
    static PeltoProcess Attach(std::uint32_t processId);

    /// Id of the calling process: the one pelto expects in "--pelto_pid" and serves.
    static std::uint32_t CurrentProcessId();

    /// 0 when the object refers to no process.
    std::uint32_t ProcessId() const { return processId; }

    /// Waits at most `timeout` for a started process to end; empty while it still runs, and always for
    /// an attached process. Once it has ended every call returns the same result.
    std::optional<ProcessExit> WaitForExit(std::chrono::milliseconds timeout);

    /// Why a started pelto could not start, in its own words (one line, for example that Chromium is
    /// missing); empty when it said nothing: it started, is still starting, or was attached. Worth asking
    /// when connecting failed. Never waits. Windows builds of pelto say nothing here.
    std::string StartFailure();

    /// Ends a started process that still runs (SIGKILL; TerminateProcess on Windows) and waits for it.
    void Kill();

private:
    std::optional<ProcessExit> TryReap();

    std::uint32_t processId = 0;
    bool isChild = false;
    std::optional<ProcessExit> exit;
    /// The started process's handle where the system has one (Windows): it keeps the exit code readable and
    /// the id from being reused. Unused elsewhere.
    void* processHandle = nullptr;
    /// Read end of the pipe pelto says why it could not start on; -1 when there is none (always on Windows).
    int startReport = -1;
    std::string startFailure;
};

} // namespace Vantrel::Sdk
