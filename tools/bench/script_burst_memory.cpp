// pelto's resident memory around a burst of script requests on the Chromium engine: idle with one page,
// at the peak of a burst of 100 000 requests (sent as fast as pelto takes them, every answer read and checked
// to come in order), and at points after the last answer. Chromium's own processes are not counted.
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "tools/bench/BenchSupport.h"
#include "tools/bench/LoadedBrowser.h"
#include "tools/host/PeltoSession.h"
#include "wire/FixedEventData.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <variant>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Converts the VmRSS figure, which StatusKilobytes reads in kilobytes, to megabytes by dividing by
// 1024. For example, 204800 kB gives 200.0 MB.
double RssMegabytes(std::uint32_t pid) {
    return static_cast<double>(Vantrel::Bench::StatusKilobytes(pid, "VmRSS")) / 1024.0;
}

// Reads events for `length`, so that nothing waits on the host.
void Drain(Vantrel::Sdk::PeltoConnection& connection, Clock::duration length) {
    // Each read waits at most 50 ms, so the loop ends no more than about one read after `length`.
    // The events it reads are thrown away.
    for (const auto end = Clock::now() + length; Clock::now() < end;)
        static_cast<void>(connection.ReadEvent(50ms));
}

} // namespace

int main(int argc, char** argv) {
    // The first argument is taken as the pelto path only when it does not start with '-'. A lone
    // --requests= option therefore keeps the built-in binary.
    const std::string pelto = argc > 1 && argv[1][0] != '-' ? argv[1] : PELTO_BINARY;
    const std::int32_t requests = Vantrel::Bench::IntOption(argc, argv, "--requests=", 100000, 1);
    Vantrel::Tools::PeltoSession session;
    if (std::string error; !session.Start(pelto, {"--pelto_engine=chromium"}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Vantrel::Sdk::PeltoConnection& connection = session.Connection();
    const std::uint32_t pid = session.ProcessId();
    const std::optional<std::uint64_t> hwnd =
        Vantrel::Bench::CreateLoadedBrowser(connection, "data:text/html,<p>burst</p>", 320, 240);
    if (!hwnd) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    // Reading for 3 s clears the creation and load events before the idle figure is taken.
    Drain(connection, 3s);
    const double idle = RssMegabytes(pid);

    std::atomic<bool> sendFailed{false};
    // Requests go out on their own thread so that the main thread can keep reading answers while
    // the burst is still being sent. A nonzero result from ExecuteJavaScript ends the sending for
    // good. The reader then waits out its 30 s read and stops short.
    std::thread sender([&] {
        for (std::int32_t id = 0; id < requests; ++id)
            if (connection.ExecuteJavaScript(*hwnd, id, "document.title.length + " + std::to_string(id))) {
                sendFailed = true;
                return;
            }
    });
    const Clock::time_point start = Clock::now();
    double peak = idle;
    std::int32_t next = 0;
    bool inOrder = true;
    bool allSucceeded = true;
    // Only script results move `next` forward; other events are skipped. Once one result's
    // requestId differs from the number of results read before it, inOrder stays false.
    while (next < requests) {
        const std::optional<Vantrel::Sdk::RawEvent> raw = connection.ReadEvent(30s);
        if (!raw)
            break;
        const std::optional<Vantrel::Sdk::Event> event = Vantrel::Sdk::DecodeEvent(*raw);
        const auto* result =
            event ? std::get_if<Vantrel::Pelto::ExecuteJavaScriptResultEventData>(&*event) : nullptr;
        if (!result)
            continue;
        inOrder = inOrder && result->requestId == next;
        allSucceeded = allSucceeded && result->success;
        // RSS is sampled every 1000th answer, so 100000 requests give 100 samples. That is why
        // VmHWM is printed as well.
        if (++next % 1000 == 0)
            peak = std::max(peak, RssMegabytes(pid));
    }
    sender.join();
    // The time runs from just after the sender started until after it was joined, so it covers
    // both sending and reading.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double atEnd = RssMegabytes(pid);
    Drain(connection, 1s);
    const double after1s = RssMegabytes(pid);
    Drain(connection, 9s);
    const double after10s = RssMegabytes(pid);
    const double highWater = static_cast<double>(Vantrel::Bench::StatusKilobytes(pid, "VmHWM")) / 1024.0;
    session.Stop();
    std::printf("%d script requests in %.1f s: %d answered, %s, %s\n", requests, seconds, next,
                inOrder ? "in order" : "OUT OF ORDER", allSucceeded ? "all succeeded" : "SOME FAILED");
    std::printf(
        "pelto RSS: idle %.1f MB, peak %.1f MB (high-water mark %.1f MB), at the last answer %.1f MB, "
        "1 s later %.1f MB, 10 s later %.1f MB\n",
        idle, peak, highWater, atEnd, after1s, after10s);
    // allSucceeded is printed but does not change the exit code. Only the answer count, the order
    // and sendFailed do.
    return next == requests && inOrder && !sendFailed ? 0 : 1;
}
