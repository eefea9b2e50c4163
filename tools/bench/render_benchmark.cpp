// Cost of publishing a browser frame (what OnPaint does, and a paint decoded in place) and of the host's
// copy-out, each against one memcpy of the same frame measured in the same run ("x_memcpy" is the ratio).
#include "render/DirectX11Helper.h"
#include "sdk/SharedTexture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

namespace Vantrel {
namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread: on a machine shared with other work, wall time mostly measures waiting.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs `step` for every iteration, each followed by one memcpy of `bytes` between two other buffers, so
// that both meet the same machine load; reports the step's time (manual time) and the ratio of the two, in
// wall time ("x_memcpy") and in the thread's CPU time ("cpu_x_memcpy").
template <typename Step> void RunAgainstMemcpy(benchmark::State& state, std::size_t bytes, Step&& step) {
    std::vector<std::byte> source(bytes, std::byte{1});
    std::vector<std::byte> destination(bytes, std::byte{0});
    std::chrono::duration<double> stepTime{0};
    std::chrono::duration<double> memcpyTime{0};
    double stepCpu = 0;
    double memcpyCpu = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double startCpu = ThreadCpuSeconds();
        step();
        const auto stepped = Clock::now();
        const double steppedCpu = ThreadCpuSeconds();
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        const double copiedCpu = ThreadCpuSeconds();
        stepTime += stepped - start;
        memcpyTime += copied - stepped;
        stepCpu += steppedCpu - startCpu;
        memcpyCpu += copiedCpu - steppedCpu;
        state.SetIterationTime(std::chrono::duration<double>(stepped - start).count());
    }
    state.counters["memcpy_ms"] = memcpyTime.count() * 1000 / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = stepTime / memcpyTime;
    state.counters["cpu_x_memcpy"] = stepCpu / memcpyCpu;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A D3D11 surface of the benchmark's size and one opaque frame for it; `publish` is timed against one memcpy.
template <typename Publish> void RunPublish(benchmark::State& state, Publish publish) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    DirectX11Helper helper(width, height, 0);
    if (!helper.IsInitialized()) {
        state.SkipWithError("no D3D11 backend");
        return;
    }
    const std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height, 0xff336699);
    RunAgainstMemcpy(state, frame.size() * 4, [&] { publish(helper, frame, width, height); });
}

void BM_PublishFrame(benchmark::State& state) {
    RunPublish(state, [](DirectX11Helper& helper, const std::vector<std::uint32_t>& frame, std::int32_t width,
                         std::int32_t height) {
        helper.UpdateOffscreenSurface(frame.data(), width, height, 0, 0);
        helper.RefreshSharedSurface();
    });
}

// What the Chromium engine's paint costs: it decodes the frame straight into the mapped off-screen surface,
// so the rows written here stand for the decoder's own stores, which it makes wherever it decodes to. The
// publishing around them (map, unmap, refresh) is all a paint adds.
void BM_PublishFrameInPlace(benchmark::State& state) {
    RunPublish(state, [](DirectX11Helper& helper, const std::vector<std::uint32_t>& frame, std::int32_t width,
                         std::int32_t height) {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        std::size_t pitch = 0;
        std::byte* rows = helper.BeginOffscreenWrite(width, height, pitch);
        for (std::int32_t row = 0; rows != nullptr && row < height; ++row)
            std::memcpy(rows + static_cast<std::size_t>(row) * pitch, frame.data() + row * width, rowBytes);
        helper.EndOffscreenWrite();
        helper.RefreshSharedSurface();
    });
}

void BM_HostCopyOut(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    DirectX11Helper helper(width, height, 0);
    Pelto::SharedTextureInfo info;
    Sdk::SharedTexture texture;
    if (!helper.GetSharedTextureInfo(info) || Sdk::SharedTexture::Open(info.sharedHandle, texture)) {
        state.SkipWithError("no shared texture");
        return;
    }
    const std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height, 0xff336699);
    helper.UpdateOffscreenSurface(frame.data(), width, height, 0, 0);
    helper.RefreshSharedSurface();
    std::vector<std::byte> copy(frame.size() * 4);
    std::uint64_t frameNumber = 0;
    RunAgainstMemcpy(state, copy.size(), [&] {
        benchmark::DoNotOptimize(texture.CopyFrame(copy, static_cast<std::size_t>(width) * 4, frameNumber));
    });
}

BENCHMARK(BM_PublishFrame)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishFrameInPlace)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostCopyOut)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Vantrel
