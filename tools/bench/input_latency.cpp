// Input to photon: the host clicks a page that changes its colour on every press, and waits until the new
// colour is in its shared texture; a bare protocol client does the same with Input.dispatchMouseEvent and
// waits for the screencast frame that shows it, on the same page with the same Chromium in the same run.
// Usage: pelto_input_latency [--clicks=60]
#include "engine/chromium/FrameDecoder.h"
#include "platform/WinApiConstants.h"
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"
#include "sdk/SharedTexture.h"
#include "tools/bench/BareChromium.h"
#include "wire/FixedEventData.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Vantrel::Engine::Chromium::ChromiumOptions;

// Measures how long a click takes to show up as new pixels, first through a bare protocol client
// and then through a pelto host, on one temporary page written by main and deleted after both
// runs. Both runs sample pixel (10,10) with Shows and wait between clicks with Pause, each seeding
// its generator with 7 so the two runs get the same waits. Even-numbered clicks expect red and odd
// ones blue, so the loop index alone says what to wait for. A click whose colour never appears is
// still recorded, at about 5000 ms. Percentile then condenses each run for Report and the closing
// ratios.
constexpr int ViewWidth = 320;
constexpr int ViewHeight = 240;
// The click lands at (100,100) while the colour is read at (10,10); this works because the handler
// recolours the whole body.
constexpr int ClickX = 100;
constexpr int ClickY = 100;

// Only mousedown toggles the colour, so each press-release pair flips it exactly once, starting
// from blue.
constexpr char Page[] = R"(<!doctype html><body style="margin:0;background:#00f"><script>
let red = false;
addEventListener('mousedown', () => { red = !red; document.body.style.background = red ? '#f00' : '#00f'; });
</script></body>)";

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the element at floor(fraction × size), clamped to the last: with 60 values, 0.5 gives
// index 30 and 0.99 gives 59, the maximum; an empty set gives 0.
double Percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

// Whether a BGRA pixel is the colour the page shows after an odd (red) or even (blue) number of clicks.
bool Shows(const std::uint8_t* bgra, bool red) {
    // Byte 0 is blue and byte 2 is red in BGRA; green is not checked, and a pixel that is neither
    // colour fails both tests.
    return red ? bgra[2] > 200 && bgra[0] < 60 : bgra[0] > 200 && bgra[2] < 60;
}

// Clicks land at random points of pelto's 16 ms pass, and far enough apart not to count as double clicks.
Clock::duration Pause(std::mt19937& random) {
    // 550 000 to 566 000 µs, so the extra 0 to 16 ms spreads clicks across the pass.
    return std::chrono::microseconds(std::uniform_int_distribution<int>(550000, 566000)(random));
}

std::vector<double> RunHost(const std::string& url, int clicks) {
    Vantrel::Sdk::PeltoProcess pelto;
    std::unique_ptr<Vantrel::Sdk::PeltoConnection> host;
    // Each call is treated as failed when it returns a truthy value, and || stops at the first
    // failure, so host is only dereferenced after Connect succeeded.
    if (Vantrel::Sdk::PeltoProcess::Start(PELTO_BINARY, {}, pelto) ||
        Vantrel::Sdk::PeltoConnection::Connect(pelto.ProcessId(), 10s, host) ||
        host->CreateBrowser(1, url, ViewWidth, ViewHeight, {})) {
        std::fprintf(stderr, "could not start or reach pelto\n");
        std::exit(1);
    }
    std::optional<Vantrel::Pelto::OnAfterCreatedEventData> created;
    bool loaded = false;
    // The loop stops at the first load-end event; created keeps the browser's announcement from
    // any earlier event.
    for (const auto deadline = Clock::now() + 30s; !loaded && Clock::now() < deadline;)
        if (auto raw = host->ReadEvent(100ms))
            if (auto event = Vantrel::Sdk::DecodeEvent(*raw)) {
                if (auto* announced = std::get_if<Vantrel::Pelto::OnAfterCreatedEventData>(&*event))
                    created = *announced;
                loaded = std::holds_alternative<Vantrel::Pelto::OnLoadEndEventData>(*event);
            }
    Vantrel::Sdk::SharedTexture texture;
    if (!created || !loaded ||
        Vantrel::Sdk::SharedTexture::Open(created->textureInfo.sharedHandle, texture)) {
        std::fprintf(stderr, "pelto did not show the page\n");
        std::exit(1);
    }
    std::vector<std::uint8_t> pixels(std::size_t{texture.Width()} * texture.Height() * 4);
    const auto pixelNow = [&] {
        std::uint64_t frame = 0;
        // The copy's result is ignored, so a failed copy leaves the previous pixels in place.
        texture.CopyFrame(std::as_writable_bytes(std::span(pixels)), texture.Width() * 4u, frame);
        return pixels.data() + (std::size_t{10} * texture.Width() + 10) * 4;
    };
    // Waits for blue before the first click, so click 0 is measured from a known starting colour.
    for (const auto deadline = Clock::now() + 10s; !Shows(pixelNow(), false) && Clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    std::mt19937 random(7);
    std::vector<double> latencies;
    for (int i = 0; i < clicks; ++i) {
        std::this_thread::sleep_for(Pause(random));
        const bool red = i % 2 == 0;
        const Clock::time_point sent = Clock::now();
        // Packs x into the low 16 bits and y above them, as mouse messages expect: 100 | 100 << 16
        // = 6553700.
        const std::uint64_t position = ClickX | std::uint64_t{ClickY} << 16;
        host->WinMsg(created->hwnd, Vantrel::Platform::WM_LBUTTONDOWN, Vantrel::Platform::MK_LBUTTON,
                     position);
        host->WinMsg(created->hwnd, Vantrel::Platform::WM_LBUTTONUP, 0, position);
        while (!Shows(pixelNow(), red) && MillisecondsSince(sent) < 5000)
            std::this_thread::sleep_for(200us);
        latencies.push_back(MillisecondsSince(sent));
        // Drains the events the clicks produced so they do not pile up between clicks.
        while (host->ReadEvent(0ms)) {
        }
    }
    host->TerminateApp();
    pelto.WaitForExit(15s);
    return latencies;
}

std::vector<double> RunBare(const std::string& url, int clicks) {
    ChromiumOptions options = ChromiumOptions::FromSettings();
    Vantrel::Bench::BareChromium bare(options);
    Vantrel::Engine::Chromium::FrameDecoder decoder;
    // Set by the frame handler during PumpOnce; a frame that fails to decode leaves both as they
    // were.
    bool showsRed = false;
    bool showsBlue = false;
    bare.Start();
    bare.Connection().SetFrameHandler([&](const std::string& session, std::string_view image,
                                          const Json::Value& params) {
        // Acked before decoding so Chromium keeps sending screencast frames even when one cannot
        // be decoded.
        bare.Connection().SendFrameAck(session, Vantrel::Engine::Chromium::IntMember(params, "sessionId"));
        if (!decoder.Decode(image))
            return;
        const std::uint8_t* pixel =
            decoder.Pixels() + (std::size_t{10} * static_cast<std::size_t>(decoder.Width()) + 10) * 4;
        showsRed = Shows(pixel, true);
        showsBlue = Shows(pixel, false);
    });
    const std::string session = bare.OpenPage(url, ViewWidth, ViewHeight);
    for (const auto deadline = Clock::now() + 10s; !showsBlue && Clock::now() < deadline;)
        bare.PumpOnce(5ms);
    std::mt19937 random(7);
    std::vector<double> latencies;
    for (int i = 0; i < clicks; ++i) {
        // Pumps rather than sleeps, so frames keep being acked and the colour flags stay current
        // during the pause.
        const auto pauseEnd = Clock::now() + Pause(random);
        while (Clock::now() < pauseEnd)
            bare.PumpOnce(1ms);
        const bool red = i % 2 == 0;
        const Clock::time_point sent = Clock::now();
        Json::Value click(Json::objectValue);
        click["x"] = ClickX;
        click["y"] = ClickY;
        click["button"] = "left";
        click["clickCount"] = 1;
        click["type"] = "mousePressed";
        // Press and release are sent without waiting for replies, as the host's two messages are.
        bare.Connection().Send("Input.dispatchMouseEvent", click, session);
        click["type"] = "mouseReleased";
        bare.Connection().Send("Input.dispatchMouseEvent", click, session);
        // Only the handler changes these flags, so PumpOnce must run for the loop to see the new
        // colour.
        while (!(red ? showsRed : showsBlue) && MillisecondsSince(sent) < 5000)
            bare.PumpOnce(1ms);
        latencies.push_back(MillisecondsSince(sent));
    }
    bare.Stop();
    return latencies;
}

void Report(const char* name, const std::vector<double>& latencies) {
    std::printf("%-34s p50 %6.1f ms  p99 %6.1f ms  max %6.1f ms (%zu clicks)\n", name,
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), Percentile(latencies, 1.0),
                latencies.size());
}

} // namespace

int main(int argc, char** argv) {
    int clicks = 60;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--clicks="))
            clicks = std::max(2, std::atoi(argv[i] + 9));
    // The process id in the name keeps simultaneous runs from overwriting each other's page.
    const std::filesystem::path page =
        std::filesystem::temp_directory_path() /
        ("pelto-input-latency-" + std::to_string(Vantrel::Platform::CurrentProcessId()) + ".html");
    std::ofstream(page) << Page;
    const std::string url = "file://" + page.string();
    // Both runs use the same URL and click count, the bare client first.
    const std::vector<double> bare = RunBare(url, clicks);
    const std::vector<double> host = RunHost(url, clicks);
    std::filesystem::remove(page);
    Report("bare client (dispatch -> frame)", bare);
    Report("host (WinMsg -> texture)", host);
    // A ratio above 1 means the host path was slower than the bare client at that percentile.
    std::printf("host / bare: p50 %.2fx  p99 %.2fx\n", Percentile(host, 0.5) / Percentile(bare, 0.5),
                Percentile(host, 0.99) / Percentile(bare, 0.99));
    return 0;
}
