// Memory of pelto under a host that sends without reading: 100 000 create commands (refused for their size,
// so each answers with a failed created event) while the host reads no event for 10 s. Prints pelto's
// peak resident memory, and checks that every command ran once and in order once the host reads.
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "tools/host/PeltoSession.h"
#include "wire/FixedEventData.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <variant>

namespace {

using namespace std::chrono_literals;

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
long StatusKilobytes(std::uint32_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string pelto = argc > 1 ? argv[1] : PELTO_BINARY;
    const std::int32_t commands = argc > 2 ? std::atoi(argv[2]) : 100000;
    const auto silence = std::chrono::seconds(argc > 3 ? std::atoi(argv[3]) : 10);
    Vantrel::Tools::PeltoSession session;
    if (std::string error; !session.Start(pelto, {"--pelto_engine=testing"}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Vantrel::Sdk::PeltoConnection& connection = session.Connection();
    const std::string url = "https://example.test/" + std::string(1900, 'x');
    std::atomic<std::int32_t> sent{0};
    std::thread sender([&] {
        for (std::int32_t id = 0; id < commands; ++id, ++sent)
            if (connection.CreateBrowser(id, url, 0, 0, {}))
                return;
    });
    const long startRss = StatusKilobytes(session.ProcessId(), "VmRSS");
    long peakRss = startRss;
    for (const auto end = std::chrono::steady_clock::now() + silence;
         std::chrono::steady_clock::now() < end;) {
        peakRss = std::max(peakRss, StatusKilobytes(session.ProcessId(), "VmRSS"));
        std::this_thread::sleep_for(50ms);
    }
    const std::int32_t sentWhileSilent = sent.load();
    std::int32_t next = 0;
    bool inOrder = true;
    while (next < commands) {
        const std::optional<Vantrel::Sdk::RawEvent> raw = connection.ReadEvent(30s);
        if (!raw)
            break;
        const std::optional<Vantrel::Sdk::Event> event = Vantrel::Sdk::DecodeEvent(*raw);
        if (const auto* created =
                event ? std::get_if<Vantrel::Pelto::OnAfterCreatedEventData>(&*event) : nullptr) {
            inOrder = inOrder && created->requestId == next;
            ++next;
        }
        if (next % 1000 == 0)
            peakRss = std::max(peakRss, StatusKilobytes(session.ProcessId(), "VmRSS"));
    }
    sender.join();
    const long highWater = StatusKilobytes(session.ProcessId(), "VmHWM");
    session.Stop();
    std::printf(
        "%d commands, %d sent during %lld s without reading: pelto RSS %.1f MB at start, peak %.1f MB "
        "(high-water mark %.1f MB); %d answered, %s\n",
        commands, sentWhileSilent, static_cast<long long>(silence.count()), startRss / 1024.0,
        peakRss / 1024.0, highWater / 1024.0, next, inOrder ? "in order" : "OUT OF ORDER");
    return next == commands && inOrder ? 0 : 1;
}
