// The host-process watchdog: the main process must not outlive the host that started it.
#pragma once

#include "platform/ProcessWatch.h"

#include <functional>
#include <thread>

namespace Vantrel {

/// Watches the host process on a thread of its own and reports its end once.
class HostWatchdog {
public:
    HostWatchdog() = default;
    /// Stops the thread.
    ~HostWatchdog();
    HostWatchdog(const HostWatchdog&) = delete;
    HostWatchdog& operator=(const HostWatchdog&) = delete;

    /// Starts watching `hostPid`; `hostGone` runs on the watchdog thread when the host has ended or no
    /// longer exists. False (logged) when the thread or its wake-up channel cannot be made. `pin` false
    /// polls once per second as on a system without process handles.
    bool Start(Platform::Pid hostPid, std::function<void()> hostGone, bool pin = true);

    /// Ends the thread without reporting anything and waits for it; any thread but the watchdog's own.
    void Stop();

private:
    void PeltoProcessCheckRoutine();

    Platform::ProcessWatch watch;
    std::function<void()> onHostGone;
    std::thread watchdogThread;
};

} // namespace Vantrel
