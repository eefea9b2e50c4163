// When the frame loop gives the allocator's free memory back: only at a check, at most every CheckPeriod,
// and only when enough has piled up.
#include "app/FreeHeapRelease.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>

namespace {

using Vantrel::FreeHeapRelease;
using namespace std::chrono_literals;

TEST(FreeHeapRelease, ReleasesAtAChecksWhenTheFreeHeapIsOverTheThreshold) {
    struct Pass {
        std::chrono::milliseconds at;
        std::size_t freeBytes;
        bool released;
    };
    constexpr std::size_t Over = FreeHeapRelease::Threshold;
    constexpr std::size_t Under = FreeHeapRelease::Threshold - 1;
    const Pass passes[] = {
        {0ms, Under, false},    // first check: little free
        {16ms, Over, false},    // no check until the period is over
        {1999ms, Over, false},  //
        {2000ms, Over, true},   // a check finds the pile
        {2016ms, Over, false},  // the next check is a period later
        {4000ms, Under, false}, // given back: nothing to do
        {5000ms, Over, false},  //
        {6000ms, Over, true},   //
        {60000ms, Over, true},  // a long pass still checks once
        {60001ms, Over, false}, //
    };
    int counted = 0;
    int released = 0;
    std::size_t freeNow = 0;
    FreeHeapRelease release(
        [&] {
            ++counted;
            return freeNow;
        },
        [&] { ++released; });
    const auto start = FreeHeapRelease::Clock::now();
    int releasedBefore = 0;
    for (const Pass& pass : passes) {
        freeNow = pass.freeBytes;
        EXPECT_EQ(release.Tick(start + pass.at), pass.released) << pass.at.count() << " ms";
        EXPECT_EQ(released - releasedBefore, pass.released ? 1 : 0) << pass.at.count() << " ms";
        releasedBefore = released;
    }
    EXPECT_EQ(counted, 5) << "the heap is looked at only at the checks";
}

} // namespace
