// Child processes that belong to this process: started in a process group of their own, ended with it.
#pragma once

#include "platform/Pipe.h"
#include "platform/Process.h"

#include <string>
#include <system_error>
#include <vector>

namespace Vantrel::Platform {

/// A handle the child finds under a fixed number (its descriptor number here).
struct InheritedHandle {
    int childNumber = 0;
    NativeHandle handle = InvalidHandle;
};

/// What to start.
struct SpawnRequest {
    /// Path of the executable; it is not searched for.
    std::string program;
    /// Arguments after the program name.
    std::vector<std::string> arguments;
    /// Handles the child inherits under the given numbers; 0, 1 and 2 are taken by the standard streams.
    std::vector<InheritedHandle> handles;
    /// Entries ("NAME=value") added to our environment for the child, replacing those of the same name.
    std::vector<std::string> environment;
    /// Receives the child's standard output and error; InvalidHandle discards them.
    NativeHandle outputHandle = InvalidHandle;
};

/// Starts `request.program` as the leader of a new process group, with an empty standard input and no
/// other handle of ours. The child is killed when the thread that started it ends, so start it from a
/// thread that lives as long as the child may. An executable that cannot be run gives its error here
/// (for example std::errc::no_such_file_or_directory or std::errc::permission_denied).
std::error_code Spawn(const SpawnRequest& request, Pid& child);

/// How to ask a process to end.
enum class EndSignal { Terminate, Kill };

/// Sends the signal to every process of the group led by `leader`; std::errc::no_such_process when the group
/// has no process left.
std::error_code SignalProcessGroup(Pid leader, EndSignal signal);

/// True while the group led by `leader` has a process that has not ended. Ended processes that wait to be
/// collected do not count: orphans are collected by the system's init, which may take its time.
bool ProcessGroupExists(Pid leader);

/// Collects our child's exit without waiting; true once it has ended (also when it was collected before).
bool TryReapChild(Pid child);

} // namespace Vantrel::Platform
