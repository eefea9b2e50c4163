/*
 * Watches the host process through a Platform::ProcessWatch on a thread of its own. Start opens
 * the watch and only then starts the thread, which waits in one-second slices for as long as the
 * host keeps running. When the host has ended or cannot be found, the thread logs it and calls
 * onHostGone once. Any other outcome, such as the wake-up that Stop sends, makes the thread return
 * without calling anything. Stop wakes the thread and joins it, and the destructor calls Stop.
 */
#include "app/Watchdog.h"

#include "log/Log.h"

#include <system_error>

namespace Vantrel {

namespace {

constexpr const char* RoutineTag = "Vantrel::WebBrowserManager::PeltoProcessCheckRoutine";
constexpr auto PollPeriod = std::chrono::milliseconds(1000);

} // namespace

HostWatchdog::~HostWatchdog() {
    Stop();
}

// onHostGone is stored before the thread exists, so the thread always sees it. If the watch opened
// but the thread cannot be created, Start still returns false.
bool HostWatchdog::Start(Platform::Pid hostPid, std::function<void()> hostGone, bool pin) {
    constexpr const char* Tag = "Vantrel::HostWatchdog::Start";
    if (const std::error_code error = watch.Open(hostPid, pin)) {
        Log(LogLevel::Critical, Tag, "could not watch the host process, err: %d", error.value());
        return false;
    }
    onHostGone = std::move(hostGone);
    try {
        watchdogThread = std::thread(&HostWatchdog::PeltoProcessCheckRoutine, this);
    } catch (const std::system_error& failure) {
        Log(LogLevel::Critical, Tag, "could not start the watchdog, err: %d", failure.code().value());
        return false;
    }
    Log(LogLevel::Debug, Tag, "watching host process %d%s", hostPid, watch.Pinned() ? "" : " by polling");
    return true;
}

// The wake must come before the join, because the routine keeps looping while the host runs and
// would otherwise never return. Without Start, there is no thread to join and only the wake
// happens.
void HostWatchdog::Stop() {
    watch.Wake();
    if (watchdogThread.joinable())
        watchdogThread.join();
}

void HostWatchdog::PeltoProcessCheckRoutine() {
    Platform::ProcessStatus status;
    Platform::ProcessWatch::Outcome outcome = Platform::ProcessWatch::Outcome::Running;
    while (outcome == Platform::ProcessWatch::Outcome::Running)
        outcome = watch.Wait(PollPeriod, status);
    switch (outcome) {
    case Platform::ProcessWatch::Outcome::Ended:
        Log(LogLevel::Warning, RoutineTag, "Pelto Proc is terminated, exitCode: %u",
            static_cast<unsigned>(status.exitCode));
        break;
    case Platform::ProcessWatch::Outcome::NotFound:
        Log(LogLevel::Warning, RoutineTag, "Pelto Proc not found err %u",
            static_cast<unsigned>(std::make_error_code(std::errc::no_such_process).value()));
        break;
    default:
        return; // woken: the manager stops by itself
    }
    if (onHostGone)
        onHostGone();
}

} // namespace Vantrel
