// A page that floods pelto through its native functions, on the Chromium engine: small calls at a given rate,
// then calls with 10 MB texts. Prints how many calls reached the host each second, how long a script request
// to another, quiet browser took to be answered meanwhile, and pelto's peak resident memory.
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"
#include "wire/FixedEventData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Opens /proc/<pid>/status and returns the number after "VmRSS:", in kilobytes; atol skips the
// spaces and stops at " kB". It returns 0 when the file cannot be read or has no such line.
long RssKilobytes(std::uint32_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + 6);
    return 0;
}

// What one watched period gathered: the page calls that reached the host, the highest resident
// size sampled, and each answered probe's round trip in milliseconds.
struct Phase {
    long calls = 0;
    long peakRssKb = 0;
    std::vector<double> commandMs;
};

// Reads events for `length`, sending a script request to the quiet browser every 200 ms and timing its
// answer.
Phase Watch(Vantrel::Sdk::PeltoConnection& connection, std::uint32_t pid, std::uint64_t hwnd,
            std::chrono::seconds length) {
    Phase phase;
    // Static, so ids keep rising across all three Watch calls from 1001 on. They never meet the
    // request ids 1 and 2 that main sends to the flooding browser, and a late answer from an
    // earlier phase cannot match.
    static std::int32_t nextId = 1000;
    // Zero means no probe is outstanding. Only one probe is in flight at a time, so a slow answer
    // delays the next probe instead of stacking them.
    std::int32_t awaited = 0;
    Clock::time_point sentAt;
    Clock::time_point nextProbe = Clock::now();
    Clock::time_point nextSample = Clock::now();
    for (const auto end = Clock::now() + length; Clock::now() < end;) {
        if (awaited == 0 && Clock::now() >= nextProbe) {
            awaited = ++nextId;
            sentAt = Clock::now();
            static_cast<void>(connection.ExecuteJavaScript(hwnd, awaited, "1"));
            // The next probe goes 200 ms after this send at the earliest. If the answer takes
            // longer, it goes as soon as the answer is read.
            nextProbe = sentAt + 200ms;
        }
        if (Clock::now() >= nextSample) {
            // Sampled every 100 ms, so a peak that rises and falls between samples is not seen.
            phase.peakRssKb = std::max(phase.peakRssKb, RssKilobytes(pid));
            nextSample = Clock::now() + 100ms;
        }
        // The 10 ms timeout keeps the loop coming back to probes and samples when no event
        // arrives.
        const std::optional<Vantrel::Sdk::RawEvent> raw = connection.ReadEvent(10ms);
        const std::optional<Vantrel::Sdk::Event> event = raw ? Vantrel::Sdk::DecodeEvent(*raw) : std::nullopt;
        if (!event)
            continue;
        if (std::holds_alternative<Vantrel::Pelto::JSObjectCallbackEventData>(*event))
            ++phase.calls;
        const auto* result = std::get_if<Vantrel::Pelto::ExecuteJavaScriptResultEventData>(&*event);
        // An answer counts only for the id being awaited. Once it is recorded, awaited returns to
        // zero and the next probe may go.
        if (result && result->requestId == awaited) {
            phase.commandMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count());
            awaited = 0;
        }
    }
    return phase;
}

void Print(const char* name, const Phase& phase, std::chrono::seconds length) {
    std::vector<double> times = phase.commandMs;
    std::sort(times.begin(), times.end());
    // The index is share × (n − 1), truncated. With 10 times, 0.5 gives index 4 (the lower middle)
    // and 1.0 gives index 9, the maximum. With no times it gives −1.
    const auto at = [&times](double share) {
        return times.empty() ? -1.0 : times[static_cast<std::size_t>(share * (times.size() - 1))];
    };
    std::printf(
        "%s: %.0f calls/s reached the host; script requests answered: %zu, median %.1f ms, max %.1f ms; "
        "pelto peak RSS %.1f MB\n",
        name, static_cast<double>(phase.calls) / static_cast<double>(length.count()), times.size(), at(0.5),
        at(1.0), phase.peakRssKb / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    const std::string pelto = argc > 1 ? argv[1] : PELTO_BINARY;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 10000;
    const auto length = std::chrono::seconds(argc > 3 ? std::atoi(argv[3]) : 10);
    Vantrel::Sdk::PeltoProcess process;
    std::unique_ptr<Vantrel::Sdk::PeltoConnection> connection;
    // Each of these calls returns true on failure. The || chain stops at the first failure, and
    // both browsers are requested before any event is read.
    if (Vantrel::Sdk::PeltoProcess::Start(pelto, {"--pelto_engine=chromium"}, process) ||
        Vantrel::Sdk::PeltoConnection::Connect(process.ProcessId(), 10s, connection) ||
        connection->CreateBrowser(1, "data:text/html,<p>flood</p>", 320, 240, {}) ||
        connection->CreateBrowser(2, "data:text/html,<p>quiet</p>", 320, 240, {})) {
        std::fprintf(stderr, "could not start or reach %s\n", pelto.c_str());
        return 1;
    }
    std::uint64_t hwnd = 0;
    std::uint64_t quiet = 0;
    // Waits up to 60 s for both creation events. Request id 1 is the flooding browser; any other
    // id is taken as the quiet one.
    for (const auto end = Clock::now() + 60s; !(hwnd && quiet) && Clock::now() < end;) {
        const std::optional<Vantrel::Sdk::RawEvent> raw = connection->ReadEvent(100ms);
        const std::optional<Vantrel::Sdk::Event> event = raw ? Vantrel::Sdk::DecodeEvent(*raw) : std::nullopt;
        if (const auto* created =
                event ? std::get_if<Vantrel::Pelto::OnAfterCreatedEventData>(&*event) : nullptr)
            (created->requestId == 1 ? hwnd : quiet) = created->hwnd;
    }
    if (!hwnd || !quiet) {
        std::fprintf(stderr, "no browsers\n");
        return 1;
    }
    const std::uint32_t pid = process.ProcessId();
    std::printf("pelto RSS before: %.1f MB\n", RssKilobytes(pid) / 1024.0);
    // A 2 s baseline with no flood, against which the two floods are read.
    const Phase idle = Watch(*connection, pid, quiet, 2s);
    Print("idle", idle, 2s);

    // The interval fires every 10 ms, 100 ticks a second, so each tick makes rate/100 calls. The
    // default 10000 gives 100 per tick. Any rate under 200 gives 1 per tick, so at least 100 calls
    // a second are asked.
    const std::string perTick = std::to_string(std::max(rate / 100, 1));
    static_cast<void>(
        connection->ExecuteJavaScript(hwnd, 1,
                                      "var flood = setInterval(function() { for (var i = 0; i < " + perTick +
                                          "; ++i) peltoContext.invoke('flood', String(i)); }, 10); 1"));
    Print(("small calls at " + std::to_string(rate) + "/s").c_str(), Watch(*connection, pid, quiet, length),
          length);
    // 10 << 20 is 10485760 characters. One call every 10 ms asks for 100 such calls a second.
    static_cast<void>(
        connection->ExecuteJavaScript(hwnd, 2,
                                      "clearInterval(flood); var big = 'x'.repeat(10 << 20); "
                                      "setInterval(function() { peltoContext.invoke('big', big); }, 10); 1"));
    Print("10 MB calls, 100/s asked", Watch(*connection, pid, quiet, length), length);

    // Ends pelto and waits up to 15 s for it to exit; the result is not checked.
    connection->TerminateApp();
    process.WaitForExit(15s);
    return 0;
}
