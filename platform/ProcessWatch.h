// Waiting for another process to end: the host watchdog's view of the host.
#pragma once

#include "platform/Pipe.h"
#include "platform/Process.h"

#include <chrono>
#include <system_error>

namespace Vantrel::Platform {

/// Watches one process that is not our child. Where the system allows, the process is pinned when the
/// watch opens, so a later process that reuses its id is never mistaken for it, and its end wakes the
/// waiter at once; elsewhere the watch polls.
class ProcessWatch {
public:
    /// What a wait found.
    enum class Outcome { Running, Ended, NotFound, Woken };

    ProcessWatch() = default;
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    /// Starts watching `pid`. Fails only when the wake-up channel cannot be made; a process that does not
    /// exist any more is reported by the first Wait. `pin` false polls even where pinning is possible.
    std::error_code Open(Pid pid, bool pin = true);

    /// Waits until the process ends, Wake is called or `pollPeriod` passes (the poll of a system without
    /// process handles). `status` holds the exit code when the outcome is Ended and it could be read.
    Outcome Wait(std::chrono::milliseconds pollPeriod, ProcessStatus& status);

    /// Makes the current or next Wait return Woken; any thread.
    void Wake();

    /// True when the end of the process wakes Wait at once rather than at the next poll.
    bool Pinned() const { return processHandle.Valid(); }

private:
    Outcome Query(ProcessStatus& status) const;

    Pid pid = 0;
    bool vanished = false;
    StreamHandle processHandle;
    StreamHandle wakeRead;
    StreamHandle wakeWrite;
};

} // namespace Vantrel::Platform
