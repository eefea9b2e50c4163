// How quickly pelto's main loop takes a host command while a page floods it, on the Chromium engine: a page
// with three frames calls the binding behind its native objects as fast as pelto lets it (peltoContext calls,
// hideYoutubeUI with the longest list pelto reads, hideYoutubeUI with a 4 MB list, getSysteminfo, and all of
// them together), and the host meanwhile sends a resize of a window pelto does not know, which the dispatcher
// answers at once, so the answer's arrival marks the moment the main loop got to the command. Prints the
// latency's p50, p99 and maximum for each flood against the idle page, and pelto's memory after each.
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "tools/bench/BenchSupport.h"
#include "tools/bench/LoadedBrowser.h"
#include "tools/host/PeltoSession.h"
#include "wire/FixedEventData.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// flood(kind, calls) starts calling the binding `calls` times every 10 ms; stop() ends it. The page's
// answers (event 20 for each page API call, event 13 for each peltoContext call) are read by the host.
constexpr char FloodPage[] =
    "data:text/html,<script>"
    "var peltoAPI = {nativeCallback: function() {}};"
    "var shortList = JSON.stringify({callIdx: 1, type_list: Array(110).fill('pause')});"
    "var hugeList = JSON.stringify({callIdx: 2, type_list: Array(500000).fill('pause')});"
    "var calls = {"
    " native: function(i) { __peltoNative1(JSON.stringify(['invoke', 'peltoContext', 'flood', String(i)])); "
    "},"
    " hide: function() { __peltoNative2(JSON.stringify(['invoke', 'peltoInternal', 'hideYoutubeUI', "
    "shortList])); },"
    " hugeHide: function() { __peltoNative2(JSON.stringify(['invoke', 'peltoInternal', 'hideYoutubeUI', "
    "hugeList])); },"
    " systemInfo: function() { __peltoNative2(JSON.stringify(['invoke', 'peltoInternal', 'getSysteminfo', "
    "'{\"callIdx\":3}'])); }};"
    "var timer = 0;"
    "function flood(kinds, perTick) { stop(); timer = setInterval(function() {"
    " for (var i = 0; i < perTick; ++i) kinds.forEach(function(kind) { calls[kind](i); }); }, 10); }"
    "function stop() { clearInterval(timer); }"
    "</script><iframe srcdoc='<p>a'></iframe><iframe srcdoc='<p>b'></iframe><iframe srcdoc='<p>c'></iframe>";

struct Phase {
    const char* name;
    const char* kinds; // a JavaScript array of the kinds in `calls`
};

// Sends land at random points of the 16 ms pass, as a game's commands do; every event is read meanwhile.
std::vector<double> MeasureFor(Vantrel::Sdk::PeltoConnection& connection, Clock::duration length,
                               long& eventsRead) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pause(0, 16000);
    std::vector<double> latencies;
    for (const auto end = Clock::now() + length; Clock::now() < end;) {
        const auto sendAt = Clock::now() + std::chrono::microseconds(pause(random));
        while (Clock::now() < sendAt)
            if (connection.ReadEvent(0ms))
                ++eventsRead;
        const Clock::time_point sent = Clock::now();
        if (connection.ResizeBrowser(0xFEED, 10, 10))
            return {};
        for (bool answered = false; !answered;) {
            const std::optional<Vantrel::Sdk::RawEvent> raw = connection.ReadEvent(5s);
            if (!raw)
                return {};
            ++eventsRead;
            const std::optional<Vantrel::Sdk::Event> event = Vantrel::Sdk::DecodeEvent(*raw);
            const auto* result =
                event ? std::get_if<Vantrel::Pelto::ResizeBrowserResultEventData>(&*event) : nullptr;
            answered = result && result->hwnd == 0xFEED;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    return latencies;
}

// Seconds pelto's main thread has run, and waited to run while it could (from /proc/<pid>/schedstat): on a
// busy machine a thread that is never idle shows as much waiting as running.
std::pair<double, double> MainThreadRunAndWait(std::uint32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/schedstat");
    double run = 0;
    double wait = 0;
    file >> run >> wait;
    return {run / 1e9, wait / 1e9};
}

// Reads events until none has come for a second (at most a minute), so that a flood's backlog is not
// measured with the next one.
void DrainBacklog(Vantrel::Sdk::PeltoConnection& connection) {
    for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline && connection.ReadEvent(1s);) {
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string pelto = argc > 1 && argv[1][0] != '-' ? argv[1] : PELTO_BINARY;
    const auto length = std::chrono::seconds(Vantrel::Bench::IntOption(argc, argv, "--seconds=", 10, 1));
    const int perTick = Vantrel::Bench::IntOption(argc, argv, "--calls-per-tick=", 25, 1);
    Vantrel::Tools::PeltoSession session;
    if (std::string error; !session.Start(pelto, {"--pelto_engine=chromium"}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Vantrel::Sdk::PeltoConnection& connection = session.Connection();
    const std::optional<std::uint64_t> hwnd =
        Vantrel::Bench::CreateLoadedBrowser(connection, FloodPage, 320, 240);
    if (!hwnd) {
        std::fprintf(stderr, "the flooding page did not load\n");
        return 1;
    }
    const Phase phases[] = {
        {"idle", ""},
        {"peltoContext calls", "['native']"},
        {"hideYoutubeUI, 110-element list", "['hide']"},
        {"hideYoutubeUI, 4 MB list", "['hugeHide']"},
        {"getSysteminfo", "['systemInfo']"},
        {"all of them", "['native', 'hide', 'hugeHide', 'systemInfo']"},
    };
    std::printf("main-loop latency of a host command over %lld s per phase; the page calls %d times per "
                "10 ms per kind (pelto admits 2000 calls a second)\n",
                static_cast<long long>(length.count()), perTick);
    for (const Phase& phase : phases) {
        const std::string start =
            std::string("flood(") + phase.kinds + ", " + std::to_string(perTick) + "); 1";
        if (*phase.kinds && connection.ExecuteJavaScript(*hwnd, 1, start))
            return 1;
        long eventsRead = 0;
        const auto [runBefore, waitBefore] = MainThreadRunAndWait(session.ProcessId());
        const double allBefore = Vantrel::Bench::ProcessTreeCpuSeconds(session.ProcessId());
        const std::vector<double> latencies = MeasureFor(connection, length, eventsRead);
        const auto [runAfter, waitAfter] = MainThreadRunAndWait(session.ProcessId());
        const double allCpu = Vantrel::Bench::ProcessTreeCpuSeconds(session.ProcessId()) - allBefore;
        if (latencies.empty()) {
            std::fprintf(stderr, "%s: a command went unanswered for 5 s\n", phase.name);
            return 1;
        }
        const double seconds = static_cast<double>(length.count());
        std::printf("%-36s p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms  (%zu commands, %.0f events/s; CPU: "
                    "pelto's main thread "
                    "%.0f%% (and %.0f%% waiting for a core), with Chromium %.0f%%; pelto RSS %.0f MB)\n",
                    phase.name, Vantrel::Bench::Percentile(latencies, 0.50),
                    Vantrel::Bench::Percentile(latencies, 0.99), Vantrel::Bench::Percentile(latencies, 1.0),
                    latencies.size(), static_cast<double>(eventsRead) / seconds,
                    100 * (runAfter - runBefore) / seconds, 100 * (waitAfter - waitBefore) / seconds,
                    100 * allCpu / seconds,
                    static_cast<double>(Vantrel::Bench::StatusKilobytes(session.ProcessId(), "VmRSS")) /
                        1024);
        if (*phase.kinds && connection.ExecuteJavaScript(*hwnd, 2, "stop(); 1"))
            return 1;
        DrainBacklog(connection);
    }
    session.Stop();
    return 0;
}
