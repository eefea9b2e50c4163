// Linux only: termination signals noted for the frame loop.
#include "platform/Signals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void NoteTermination(int) {
    terminationRequested.store(true);
}

} // namespace

namespace Vantrel::Platform {

void WatchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = NoteTermination;
    // Installed before start-up: a signal then must not fail the reads and writes it interrupts. Waits for
    // the frame loop's next pass (poll) still return early, as they are never restarted.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

bool TerminationRequested() {
    return terminationRequested.load();
}

} // namespace Vantrel::Platform
