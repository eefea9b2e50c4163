// Frame rate of pelto on an animated 1280x720 page: frames per second the host sees in the shared texture
// (the pelto executable driven through the SDK) and the Chromium engine delivers, decoded, to OnPaint,
// against the frames a bare protocol client (this tool, acknowledging at once and decoding nothing) receives
// from the same Chromium on the same page in the same run; the time from pelto's start to the first frame in
// the texture and from Initialize to the first OnPaint; the latency of each frame to its OnPaint; and the
// resident memory of pelto's main process.
// Usage: pelto_engine_fps [--seconds=10] [--format=jpeg|png] [--quality=80] [--pump-ms=16]
#include "engine/chromium/ChromiumEngine.h"
#include "engine/chromium/JsonAccess.h"
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"
#include "sdk/SharedTexture.h"
#include "tools/bench/BareChromium.h"
#include "tools/bench/BenchSupport.h"
#include "wire/FixedEventData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Vantrel::Engine::Chromium;
using Clock = std::chrono::steady_clock;
using Vantrel::Bench::EpochSeconds;
using Vantrel::Bench::Percentile;

constexpr int ViewWidth = 1280;
constexpr int ViewHeight = 720;
constexpr std::chrono::seconds Warmup{2};

struct Settings {
    int seconds = 10;
    ChromiumOptions options;
    std::chrono::milliseconds pump{16};
};

struct Figures {
    int frames = 0;
    double seconds = 0;
    double firstPaintMs = 0;
    std::vector<double> receivedToPaintMs;
    std::vector<double> swappedToPaintMs;
};

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Settings ParseSettings(int argc, char** argv) {
    Settings settings;
    settings.options = ChromiumOptions::FromSettings();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::string value = argument.substr(argument.find('=') + 1);
        if (argument.starts_with("--seconds="))
            settings.seconds = std::max(1, std::atoi(value.c_str()));
        else if (argument.starts_with("--format="))
            settings.options.screencastFormat =
                value == "png" ? ScreencastFormat::Png : ScreencastFormat::Jpeg;
        else if (argument.starts_with("--quality="))
            settings.options.screencastQuality = std::clamp(std::atoi(value.c_str()), 1, 100);
        else if (argument.starts_with("--pump-ms="))
            settings.pump = std::chrono::milliseconds(std::max(0, std::atoi(value.c_str())));
    }
    return settings;
}

std::string PageUrl() {
    return "file://" PELTO_ENGINE_FPS_PAGE;
}

// The client of the engine run: a fixed view, and every paint timed.
class BenchClient : public CefClient, public CefRenderHandler, public CefLoadHandler {
public:
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect.Set(0, 0, ViewWidth, ViewHeight); }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { loaded = Clock::now(); }
    void OnPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t, const RectList&, const void*,
                 int width, int) override {
        if (figures.firstPaintMs == 0)
            figures.firstPaintMs = MillisecondsSince(start);
        if (loaded == Clock::time_point{} || Clock::now() < loaded + Warmup || width != ViewWidth)
            return;
        const FrameTiming& timing = static_cast<ChromiumBrowser*>(browser.get())->PaintedFrameTiming();
        ++figures.frames;
        figures.receivedToPaintMs.push_back(MillisecondsSince(timing.received));
        if (timing.swapped > 0)
            figures.swappedToPaintMs.push_back((EpochSeconds() - timing.swapped) * 1000);
    }

    Clock::time_point start;
    Clock::time_point loaded;
    Figures figures;
    IMPLEMENT_REFCOUNTING(BenchClient);
};

// Pumps at the application's cadence: one pass every `pump`.
void PumpFor(ChromiumEngine& engine, std::chrono::milliseconds pump, Clock::duration length) {
    const auto end = Clock::now() + length;
    for (auto next = Clock::now(); Clock::now() < end; next += pump) {
        engine.DoMessageLoopWork();
        std::this_thread::sleep_until(std::max(next + pump, Clock::now()));
    }
}

Figures RunEngine(const Settings& settings) {
    CefRefPtr<BenchClient> client = new BenchClient();
    ChromiumEngine engine(settings.options);
    client->start = Clock::now();
    if (!engine.Initialize(CefSettings{}, nullptr)) {
        std::fprintf(stderr, "the engine did not start (see the log)\n");
        std::exit(1);
    }
    CefWindowInfo info;
    info.SetAsWindowless(1);
    engine.CreateBrowser(info, client, PageUrl(), CefBrowserSettings{});
    while (client->loaded == Clock::time_point{} && MillisecondsSince(client->start) < 30000)
        PumpFor(engine, settings.pump, settings.pump);
    PumpFor(engine, settings.pump, Warmup + std::chrono::seconds(settings.seconds));
    client->figures.seconds = settings.seconds;
    engine.Shutdown();
    return client->figures;
}

// The bare client: the same Chromium, started the same way, with the screencast read straight off the pipe.
Figures RunBare(const Settings& settings) {
    Vantrel::Bench::BareChromium bare(settings.options);
    Figures figures;
    bare.Start();
    bare.Connection().SetFrameHandler(
        [&](const std::string& frameSession, std::string_view, const Json::Value& params) {
            bare.Connection().SendFrameAck(frameSession, IntMember(params, "sessionId"));
            ++figures.frames;
            const double swapped = NumberMember(Member(params, "metadata"), "timestamp");
            if (swapped > 0)
                figures.swappedToPaintMs.push_back((EpochSeconds() - swapped) * 1000);
        });
    bare.OpenPage(PageUrl(), ViewWidth, ViewHeight);
    bare.PumpFor(Warmup);
    figures = Figures{};
    bare.PumpFor(std::chrono::seconds(settings.seconds));
    figures.seconds = settings.seconds;
    bare.Stop();
    return figures;
}

// The host's view: the pelto executable started and driven through the SDK, counting the frames that reach
// the shared texture, and pelto's own memory (Chromium runs in processes of its own).
struct HostFigures {
    Figures frames;
    double startToTextureMs = 0;
    long residentKiB = 0;
};

long ResidentKiB(std::uint32_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + 6);
    return 0;
}

HostFigures RunHost(const Settings& settings) {
    using namespace std::chrono_literals;
    HostFigures host;
    const Clock::time_point start = Clock::now();
    Vantrel::Sdk::PeltoProcess pelto;
    std::unique_ptr<Vantrel::Sdk::PeltoConnection> connection;
    if (Vantrel::Sdk::PeltoProcess::Start(PELTO_BINARY, {}, pelto) ||
        Vantrel::Sdk::PeltoConnection::Connect(pelto.ProcessId(), 10s, connection) ||
        connection->CreateBrowser(1, PageUrl(), ViewWidth, ViewHeight, {}))
        return host;
    std::optional<Vantrel::Pelto::OnAfterCreatedEventData> created;
    while (!created && MillisecondsSince(start) < 30000)
        if (auto raw = connection->ReadEvent(100ms))
            if (auto event = Vantrel::Sdk::DecodeEvent(*raw))
                if (auto* announced = std::get_if<Vantrel::Pelto::OnAfterCreatedEventData>(&*event))
                    created = *announced;
    Vantrel::Sdk::SharedTexture texture;
    if (!created || Vantrel::Sdk::SharedTexture::Open(created->textureInfo.sharedHandle, texture))
        return host;
    while (texture.FrameNumber() == 0 && MillisecondsSince(start) < 30000)
        std::this_thread::sleep_for(1ms);
    host.startToTextureMs = MillisecondsSince(start);
    std::this_thread::sleep_for(Warmup);
    const std::uint64_t firstFrame = texture.FrameNumber();
    const Clock::time_point measured = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(settings.seconds));
    host.frames.frames = static_cast<int>(texture.FrameNumber() - firstFrame);
    host.frames.seconds = std::chrono::duration<double>(Clock::now() - measured).count();
    host.residentKiB = ResidentKiB(pelto.ProcessId());
    connection->TerminateApp();
    pelto.WaitForExit(15s);
    return host;
}

void Report(const char* name, const Figures& figures) {
    std::printf("%-30s %7.1f frames/s (%d frames in %.0f s)\n", name, figures.frames / figures.seconds,
                figures.frames, figures.seconds);
    if (!figures.receivedToPaintMs.empty())
        std::printf("%-30s p50 %6.2f ms  p99 %6.2f ms\n", "  received -> OnPaint",
                    Percentile(figures.receivedToPaintMs, 0.5), Percentile(figures.receivedToPaintMs, 0.99));
    if (!figures.swappedToPaintMs.empty())
        std::printf("%-30s p50 %6.2f ms  p99 %6.2f ms\n",
                    figures.receivedToPaintMs.empty() ? "  swapped -> received" : "  swapped -> OnPaint",
                    Percentile(figures.swappedToPaintMs, 0.5), Percentile(figures.swappedToPaintMs, 0.99));
}

} // namespace

int main(int argc, char** argv) {
    const Settings settings = ParseSettings(argc, argv);
    const bool png = settings.options.screencastFormat == ScreencastFormat::Png;
    std::printf("%s, %s%s, %dx%d, engine pumped every %lld ms\n", settings.options.binary.c_str(),
                png ? "png" : "jpeg quality ",
                png ? "" : std::to_string(settings.options.screencastQuality).c_str(), ViewWidth, ViewHeight,
                static_cast<long long>(settings.pump.count()));
    const HostFigures host = RunHost(settings);
    const Figures engine = RunEngine(settings);
    const Figures bare = RunBare(settings);
    std::printf("pelto start -> first frame in the host's texture: %.0f ms\n", host.startToTextureMs);
    std::printf("Initialize -> first OnPaint: %.0f ms\n", engine.firstPaintMs);
    Report("host (frames in the texture)", host.frames);
    Report("engine (decoded, OnPaint)", engine);
    Report("bare client (raw screencast)", bare);
    std::printf("pelto main process resident memory (Chromium not counted): %ld KiB\n", host.residentKiB);
    return 0;
}
