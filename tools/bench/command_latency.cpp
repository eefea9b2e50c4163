// Time from the host's send of a command to its execution in pelto's frame loop, measured from outside on
// the real executable (test engine): a resize of a window pelto does not know is answered from the dispatcher
// at once, so the reply's arrival marks the moment the command ran (plus one event write); and a
// set-composition command reaches the engine in a task the dispatcher posts, where the test engine answers
// with the composition's range, so that event marks the engine call.
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "tools/host/PeltoSession.h"
#include "wire/FixedEventData.h"
#include "wire/SerializedRecords.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Sends land at random points of the 16 ms pass, as a game's commands do; each waits for its event.
template <class Send>
std::vector<double> Measure(Vantrel::Sdk::PeltoConnection& connection, int samples, const Send& send) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pause(0, 16000);
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        const Clock::time_point sent = Clock::now();
        send();
        if (!connection.ReadEvent(2s))
            return {};
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    return latencies;
}

} // namespace

int main(int argc, char** argv) {
    const std::string pelto = argc > 1 ? argv[1] : PELTO_BINARY;
    const int samples = argc > 2 ? std::atoi(argv[2]) : 400;
    Vantrel::Tools::PeltoSession session;
    if (std::string error; !session.Start(pelto, {"--pelto_engine=testing"}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Vantrel::Sdk::PeltoConnection& connection = session.Connection();
    std::optional<Vantrel::Pelto::OnAfterCreatedEventData> created;
    connection.CreateBrowser(1, "https://example.test/", 64, 64, {});
    for (const auto deadline = Clock::now() + 10s; !created && Clock::now() < deadline;)
        if (auto raw = connection.ReadEvent(100ms))
            if (auto event = Vantrel::Sdk::DecodeEvent(*raw))
                if (auto* announced = std::get_if<Vantrel::Pelto::OnAfterCreatedEventData>(&*event))
                    created = *announced;
    if (!created) {
        std::fprintf(stderr, "no browser\n");
        return 1;
    }
    std::this_thread::sleep_for(200ms);
    while (connection.ReadEvent(0ms)) {
    }
    const auto send = [&connection] { return connection.ResizeBrowser(0xFEED, 10, 10); };
    const auto compose = [&connection, window = created->hwnd] {
        return connection.ImeSetComposition(window, u"x", {}, {-1, -1}, {1, 1});
    };
    const std::vector<double> executed = Measure(connection, samples, send);
    const std::vector<double> engineCalls = Measure(connection, samples, compose);
    if (executed.empty() || engineCalls.empty()) {
        std::fprintf(stderr, "no reply\n");
        return 1;
    }
    session.Stop();
    std::printf("send to execution over %d commands: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", samples,
                Percentile(executed, 0.50), Percentile(executed, 0.99), Percentile(executed, 1.0));
    std::printf("send to engine call over %d commands: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", samples,
                Percentile(engineCalls, 0.50), Percentile(engineCalls, 0.99), Percentile(engineCalls, 1.0));
    return 0;
}
