// Processes of the machine: ids, names, parents, and whether a process has ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace Vantrel::Platform {

/// A process id as the system numbers it.
using Pid = std::int32_t;

/// The id of this process.
Pid CurrentProcessId();

/// The executable file name of a process (for example "pelto"); empty when no process has that id or its
/// name cannot be read.
std::string ProcessName(Pid pid);

/// The id of a process's parent; nullopt when no process has that id or it cannot be read.
std::optional<Pid> ParentProcessId(Pid pid);

/// The ids of every process running at the moment of the call.
std::vector<Pid> ListProcessIds();

/// What is known of a process that may have ended.
struct ProcessStatus {
    /// True once the process has exited while its parent has not yet collected it.
    bool ended = false;
    /// When ended: its exit code, or 128 plus the number of the signal that killed it.
    int exitCode = 0;
    /// Processor time it has used, in user and system mode together.
    std::chrono::milliseconds cpuTime{0};
};

/// Reads the status of a process into `status`. Returns std::errc::no_such_process when no process has that
/// id (ids of 0 and below included), another error when the status cannot be read.
std::error_code QueryProcessStatus(Pid pid, ProcessStatus& status);

} // namespace Vantrel::Platform
