// Host commands from the SDK through the pipe server into the job queue, taken by a stand-in frame loop:
// commands per second, and the time from the host's send to the command's execution.
//
// To measure the real loop, build a FrameLoop whose `enqueue` is WebBrowserManager::EnqueueCmd and whose
// `pass` runs WebBrowserManager::ProcessJobs, and call Handled() from HandleCmd.
#include "ipc/PeltoIPCJobQueue.h"
#include "ipc/PeltoIPCServer.h"
#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace Vantrel::Bench {
namespace {

using Clock = std::chrono::steady_clock;

/// The consumer side: where the server puts commands, and one pass of the loop that executes them.
struct FrameLoop {
    PeltoIPCServer::Callback enqueue;
    std::function<void()> pass;
    /// Time of one pass; zero drains without pause.
    std::chrono::milliseconds period{0};
};

/// The job queue drained as WebBrowserManager::ProcessJobs drains it; `handle` stands for HandleCmd.
class QueueLoop {
public:
    explicit QueueLoop(std::function<void(const Pelto::PeltoIPCJobStruct&)> handleCommand)
        : handle(std::move(handleCommand)) {}

    FrameLoop Loop(std::chrono::milliseconds period) {
        return {[this](const Pelto::IPCCmdDataHeader& header, const void* payload) {
                    return queue.Enqueue(header, payload);
                },
                [this] {
                    while (const auto job = queue.TakeOldest()) {
                        handle(*job);
                    }
                },
                period};
    }

private:
    Pelto::PeltoIPCJobQueue queue;
    std::function<void(const Pelto::PeltoIPCJobStruct&)> handle;
};

/// A server in this process (the host is this process too), an SDK connection to it, and a thread
/// running the frame loop.
class Rig {
public:
    explicit Rig(FrameLoop frameLoop)
        : loop(std::move(frameLoop)),
          server(Sdk::PeltoProcess::CurrentProcessId(), Sdk::PeltoProcess::CurrentProcessId(), loop.enqueue) {
        ok = server.Start() && !Sdk::PeltoConnection::Connect(Sdk::PeltoProcess::CurrentProcessId(),
                                                              std::chrono::seconds(5), host);
        frames = std::thread([this] { RunFrames(); });
    }
    ~Rig() {
        running = false;
        frames.join();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool Ok() const { return ok; }
    Sdk::PeltoConnection& Host() { return *host; }

private:
    void RunFrames() {
        while (running) {
            const auto start = Clock::now();
            loop.pass();
            if (loop.period.count() == 0) {
                std::this_thread::yield();
            } else {
                std::this_thread::sleep_until(start + loop.period);
            }
        }
    }

    FrameLoop loop;
    PeltoIPCServer server;
    std::unique_ptr<Sdk::PeltoConnection> host;
    bool ok = false;
    std::atomic<bool> running{true};
    std::thread frames;
};

/// Commands that have been executed, and when the last one was.
struct Executed {
    void Handled(std::uint64_t sequence) {
        at.store(Clock::now().time_since_epoch().count());
        count.store(sequence + 1);
        count.notify_all();
    }
    void WaitFor(std::uint64_t total) const {
        for (std::uint64_t seen = count.load(); seen < total; seen = count.load()) {
            count.wait(seen);
        }
    }

    std::atomic<std::uint64_t> count{0};
    std::atomic<Clock::rep> at{0};
};

std::uint64_t SequenceOf(const Pelto::PeltoIPCJobStruct& job) {
    std::uint64_t sequence = 0;
    std::memcpy(&sequence, job.data.get(), sizeof(sequence));
    return sequence;
}

// Batches of commands with a payload of range(0) bytes (at least the 8-byte sequence number), drained
// as fast as the loop can: the throughput of the pipe, the reader and the queue.
void BM_CommandThroughput(benchmark::State& state) {
    constexpr std::uint64_t Batch = 256;
    Executed executed;
    QueueLoop queueLoop(
        [&executed](const Pelto::PeltoIPCJobStruct& job) { executed.Handled(SequenceOf(job)); });
    Rig rig(queueLoop.Loop(std::chrono::milliseconds(0)));
    if (!rig.Ok()) {
        state.SkipWithError("no connection to the server");
        return;
    }
    std::vector<std::uint8_t> payload(std::max<std::size_t>(static_cast<std::size_t>(state.range(0)), 8));
    std::uint64_t sent = 0;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < Batch; ++i, ++sent) {
            std::memcpy(payload.data(), &sent, sizeof(sent));
            if (rig.Host().SendCommand(Pelto::FixedRecordType, Pelto::BrowserCmdCode::ExecuteJavaScript,
                                       payload)) {
                state.SkipWithError("send failed");
                return;
            }
        }
        executed.WaitFor(sent);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
    state.SetBytesProcessed(static_cast<std::int64_t>(sent * (payload.size() + Pelto::IPCCmdDataHeaderSize)));
}
BENCHMARK(BM_CommandThroughput)->Arg(8)->Arg(64)->Arg(4104)->Arg(64 * 1024)->UseRealTime();

// One command at a time, from the host's send until the frame loop has executed it, with a loop pass
// every range(0) ms (16 is pelto's frame loop; 0 shows the transport alone).
void BM_SendToExecuteLatency(benchmark::State& state) {
    Executed executed;
    QueueLoop queueLoop(
        [&executed](const Pelto::PeltoIPCJobStruct& job) { executed.Handled(SequenceOf(job)); });
    Rig rig(queueLoop.Loop(std::chrono::milliseconds(state.range(0))));
    if (!rig.Ok()) {
        state.SkipWithError("no connection to the server");
        return;
    }
    // Sends fall at random points of the loop's period, as the host's commands do; right after a pass
    // each send would wait the whole period.
    std::minstd_rand random(42);
    std::uniform_int_distribution<std::int64_t> phase(0, state.range(0) * 1000);
    std::uint64_t sent = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
        const auto start = Clock::now();
        if (rig.Host().SendCommand(
                Pelto::FixedRecordType, Pelto::BrowserCmdCode::ExecuteJavaScript,
                Pelto::Payload(reinterpret_cast<const std::uint8_t*>(&sent), sizeof(sent)))) {
            state.SkipWithError("send failed");
            return;
        }
        executed.WaitFor(++sent);
        const Clock::time_point done{Clock::duration(executed.at.load())};
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
}
BENCHMARK(BM_SendToExecuteLatency)->Arg(0)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Vantrel::Bench
