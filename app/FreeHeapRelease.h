// A burst (100 000 script requests, a page's flood of calls) leaves tens of MB freed in the allocator, which
// keeps them resident; the frame loop looks now and then and gives them back once they pile up.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace Vantrel {

/// Decides when the free heap goes back to the system. One thread.
class FreeHeapRelease {
public:
    using Clock = std::chrono::steady_clock;
    /// How often the heap is looked at (counting its free memory walks its free lists).
    static constexpr Clock::duration CheckPeriod = std::chrono::seconds(2);
    /// Free memory below this is left for reuse.
    static constexpr std::size_t Threshold = 16u << 20;

    explicit FreeHeapRelease(std::function<std::size_t()> freeBytes = nullptr,
                             std::function<void()> release = nullptr);

    /// Called on every pass of the loop; gives the free heap back when it is over the threshold at a check.
    /// True when it did.
    bool Tick(Clock::time_point now = Clock::now());

private:
    const std::function<std::size_t()> freeBytes;
    const std::function<void()> release;
    Clock::time_point nextCheck{};
};

} // namespace Vantrel
