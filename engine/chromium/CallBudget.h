// How much a page may ask of pelto through its bindings: a page that calls without pause, or with huge
// texts, would otherwise keep the main loop busy and queue commands and events without end.
#pragma once

#include <chrono>
#include <cstddef>

namespace Vantrel::Engine::Chromium {

/// Admits at most `maxCalls` calls and `maxBytes` payload bytes per second; what comes over that in the same
/// second is refused.
class CallBudget {
public:
    using Clock = std::chrono::steady_clock;

    CallBudget(std::size_t maxCalls, std::size_t maxBytes) : callLimit(maxCalls), byteLimit(maxBytes) {}

    /// Whether a call carrying `bytes` may go on.
    bool Admit(std::size_t bytes, Clock::time_point now = Clock::now());
    /// Whether the call just refused was the first of its second (when to tell of it).
    bool FirstRefusalOfWindow() const { return refusedInWindow == 1; }
    std::size_t CallLimit() const { return callLimit; }
    std::size_t ByteLimit() const { return byteLimit; }

private:
    const std::size_t callLimit;
    const std::size_t byteLimit;
    Clock::time_point windowStart{};
    std::size_t calls = 0;
    std::size_t bytes = 0;
    std::size_t refusedInWindow = 0;
};

} // namespace Vantrel::Engine::Chromium
