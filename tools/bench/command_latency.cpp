// Time from the host's send of a command to its execution in pelto's frame loop, measured from outside on
// the real executable: a resize of a window pelto does not know is answered from the dispatcher at once, so
// the reply's arrival marks the moment the command ran (plus one event write).
#include "ipc/FixedEventData.h"
#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"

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

} // namespace

int main(int argc, char** argv) {
    const std::string pelto = argc > 1 ? argv[1] : PELTO_BINARY;
    const int samples = argc > 2 ? std::atoi(argv[2]) : 400;
    Vantrel::Sdk::PeltoProcess process;
    std::unique_ptr<Vantrel::Sdk::PeltoConnection> connection;
    if (Vantrel::Sdk::PeltoProcess::Start(pelto, {"--pelto_engine=testing"}, process) ||
        Vantrel::Sdk::PeltoConnection::Connect(process.ProcessId(), 10s, connection)) {
        std::fprintf(stderr, "could not start or reach %s\n", pelto.c_str());
        return 1;
    }
    // Sends land at random points of the 16 ms pass, as a game's commands do.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pause(0, 16000);
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        const Clock::time_point sent = Clock::now();
        connection->ResizeBrowser(0xFEED, 10, 10);
        if (!connection->ReadEvent(2s)) {
            std::fprintf(stderr, "no reply\n");
            return 1;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    connection->TerminateApp();
    process.WaitForExit(10s);
    std::printf("send to execution over %d commands: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", samples,
                Percentile(latencies, 0.50), Percentile(latencies, 0.99), Percentile(latencies, 1.0));
    return 0;
}
