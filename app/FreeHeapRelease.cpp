/*
 * Returns freed heap memory to the system at most once every two seconds, and only when at least
 * 16 MB of it is free. The function that counts free memory and the one that releases it can be
 * injected; either one left empty falls back to the platform's.
 */
#include "app/FreeHeapRelease.h"

#include "log/Log.h"
#include "platform/Heap.h"

#include <utility>

namespace Vantrel {

FreeHeapRelease::FreeHeapRelease(std::function<std::size_t()> countFree, std::function<void()> releaseFree)
    : freeBytes(countFree ? std::move(countFree) : Platform::FreeHeapBytes),
      release(releaseFree ? std::move(releaseFree) : Platform::ReleaseFreeHeap) {}

// nextCheck starts at the clock's epoch, so the first Tick always checks. With 20 MB free, the
// heap is released and the log line reads 20, because shifting right by 20 turns bytes into whole
// MB.
bool FreeHeapRelease::Tick(Clock::time_point now) {
    if (now < nextCheck)
        return false;
    nextCheck = now + CheckPeriod;
    const std::size_t freeNow = freeBytes();
    if (freeNow < Threshold)
        return false;
    release();
    Log(LogLevel::Debug, "Vantrel::FreeHeapRelease::Tick", "gave %zu MB of free heap back to the system",
        freeNow >> 20);
    return true;
}

} // namespace Vantrel
