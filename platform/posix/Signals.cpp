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
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

bool TerminationRequested() {
    return terminationRequested.load();
}

} // namespace Vantrel::Platform
