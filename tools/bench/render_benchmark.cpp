// Cost of publishing a browser frame (what OnPaint does, and a paint decoded in place) and of the host's
// copy-out, each against one memcpy of the same frame measured in the same run, with two yardsticks:
// "x_memcpy" copies heap to heap; "x_shm_memcpy" copies from the heap into a shared-memory mapping made as a
// texture's is (shm_open, mmap, written at the pixels' offset). A frame must land in shared memory, whose
// pages the kernel hands out 4 KiB at a time, so the second is the honest measure of "one copy"; the first
// also says what the kind of memory costs.
#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "render/DirectX11Helper.h"
#include "sdk/SharedTexture.h"
#include "wire/SharedTextureLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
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

// Wall and thread CPU time of the copies of one kind.
struct Timed {
    std::chrono::duration<double> wall{0};
    double cpu = 0;

    template <typename Work> void Add(Work&& work) {
        const auto start = Clock::now();
        const double startCpu = ThreadCpuSeconds();
        work();
        benchmark::ClobberMemory();
        cpu += ThreadCpuSeconds() - startCpu;
        wall += Clock::now() - start;
    }
};

// A shared-memory object made as a texture's is, written where a texture's pixels start.
class MappedDestination {
public:
    explicit MappedDestination(std::size_t bytes) {
        const std::string name = "/pelto-bench-" + std::to_string(Platform::CurrentProcessId());
        if (Platform::SharedMemory::Create(name, Pelto::SharedTexturePixelOffset + bytes, memory))
            return;
        std::memset(memory.MutableBytes(), 0, memory.Size());
    }
    std::byte* Pixels() const {
        return memory.IsValid() ? memory.MutableBytes() + Pelto::SharedTexturePixelOffset : nullptr;
    }

private:
    Platform::SharedMemory memory;
};

// Runs `step` for every iteration, each followed by one memcpy of `bytes` heap to heap and one from the heap
// into a shared-memory mapping, so that all three meet the same machine load; reports the step's time (manual
// time) and its ratio to each copy, in wall time ("x_memcpy", "x_shm_memcpy") and in the thread's CPU time
// ("cpu_x_memcpy", "cpu_x_shm_memcpy"). Each copy has buffers of its own, so that every one of them reads and
// writes memory last touched an iteration ago: a copy reading what the one before it just read would find it
// in the cache and look cheaper than the step.
template <typename Step> void RunAgainstMemcpy(benchmark::State& state, std::size_t bytes, Step&& step) {
    std::vector<std::byte> source(bytes, std::byte{1});
    std::vector<std::byte> destination(bytes, std::byte{0});
    std::vector<std::byte> mappedSource(bytes, std::byte{1});
    const MappedDestination mapped(bytes);
    if (mapped.Pixels() == nullptr) {
        state.SkipWithError("no shared memory");
        return;
    }
    Timed stepped;
    Timed heapCopies;
    Timed mappedCopies;
    for (auto _ : state) {
        const auto before = stepped.wall;
        stepped.Add(step);
        heapCopies.Add([&] { std::memcpy(destination.data(), source.data(), bytes); });
        mappedCopies.Add([&] { std::memcpy(mapped.Pixels(), mappedSource.data(), bytes); });
        state.SetIterationTime((stepped.wall - before).count());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["memcpy_ms"] = heapCopies.wall.count() * 1000 / iterations;
    state.counters["shm_memcpy_ms"] = mappedCopies.wall.count() * 1000 / iterations;
    state.counters["x_memcpy"] = stepped.wall / heapCopies.wall;
    state.counters["x_shm_memcpy"] = stepped.wall / mappedCopies.wall;
    state.counters["cpu_x_memcpy"] = stepped.cpu / heapCopies.cpu;
    state.counters["cpu_x_shm_memcpy"] = stepped.cpu / mappedCopies.cpu;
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

// A D3D11 surface of the benchmark's size with one opaque frame published, and the host's view of its
// texture.
struct PublishedFrame {
    explicit PublishedFrame(benchmark::State& state)
        : width(static_cast<std::int32_t>(state.range(0))), height(static_cast<std::int32_t>(state.range(1))),
          helper(width, height, 0), copy(static_cast<std::size_t>(width) * height * 4) {
        Pelto::SharedTextureInfo info;
        if (!helper.GetSharedTextureInfo(info) || Sdk::SharedTexture::Open(info.sharedHandle, texture)) {
            state.SkipWithError("no shared texture");
            return;
        }
        const std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height, 0xff336699);
        helper.UpdateOffscreenSurface(frame.data(), width, height, 0, 0);
        helper.RefreshSharedSurface();
    }

    bool IsOpen() const { return texture.IsOpen(); }
    std::size_t Pitch() const { return static_cast<std::size_t>(width) * 4; }

    std::int32_t width;
    std::int32_t height;
    DirectX11Helper helper;
    Sdk::SharedTexture texture;
    std::vector<std::byte> copy; // the host's frame
};

void BM_HostCopyOut(benchmark::State& state) {
    PublishedFrame published(state);
    if (!published.IsOpen())
        return;
    std::uint64_t frameNumber = 0;
    RunAgainstMemcpy(state, published.copy.size(), [&] {
        benchmark::DoNotOptimize(published.texture.CopyFrame(published.copy, published.Pitch(), frameNumber));
    });
}

// A HUD whose only change is a 100 x 20 counter: pelto paints and publishes the counter's box, and the host,
// holding the frame before, takes only that box (SharedTexture::UpdateFrame), as pelto-view does. Compare
// with BM_HostCopyOut, which takes a whole frame.
void BM_CounterTickPublishedAndTaken(benchmark::State& state) {
    PublishedFrame published(state);
    if (!published.IsOpen())
        return;
    std::uint64_t held = 0;
    Pelto::TextureArea changed;
    published.texture.UpdateFrame(published.copy, published.Pitch(), 0, held, changed);
    std::vector<std::uint32_t> counter(100 * 20);
    std::uint32_t tick = 0;
    RunAgainstMemcpy(state, published.copy.size(), [&] {
        std::fill(counter.begin(), counter.end(), 0xff000000u | ++tick);
        published.helper.UpdateOffscreenSurface(counter.data(), 100, 20, 40, 30);
        published.helper.RefreshSharedSurface({40, 30, 100, 20});
        benchmark::DoNotOptimize(
            published.texture.UpdateFrame(published.copy, published.Pitch(), held, held, changed));
    });
    if (changed != Pelto::TextureArea{40, 30, 100, 20})
        state.SkipWithError("the host took more than the counter");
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
BENCHMARK(BM_CounterTickPublishedAndTaken)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Vantrel
