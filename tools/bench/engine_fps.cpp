// Frame rate and frame age of pelto against a bare protocol client, on three animated 1280x720 pages (a
// canvas redrawn every animation frame, a canvas game loop, CSS animations). The host's side is the pelto
// executable driven through the SDK: frames per second reaching the shared texture, and the age of each
// frame once readable there (the page's draw time, stamped into its pixels, to the host's first look at the
// new frame number). The bare side is this tool reading the screencast of the same Chromium off the pipe,
// acknowledging at once and decoding nothing while it measures: frames per second, and age at receipt (the
// same stamp, read afterwards). Runs alternate host, bare, host, bare... so that both meet the same machine
// load; each pair gives a ratio. Also the time from pelto's start to the first frame in the texture, pelto's
// resident memory, the CPU time of each side (its process and every process below it, Chromium's included),
// and with --engine the Chromium engine in this process (decoded frames to OnPaint). The still page, a HUD
// that does not change, shows what a page costs while nothing moves.
// Usage: pelto_engine_fps [--seconds=8] [--pairs=5] [--page=all|benchmark|canvas|css|still]
//                         [--format=jpeg|png] [--quality=80] [--engine] [--pump-ms=16]
#include "engine/chromium/ChromiumEngine.h"
#include "engine/chromium/FrameDecoder.h"
#include "engine/chromium/JsonAccess.h"
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"
#include "sdk/SharedTexture.h"
#include "tools/bench/BareChromium.h"
#include "tools/bench/BenchSupport.h"
#include "tools/bench/FrameStamp.h"
#include "wire/FixedEventData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Vantrel::Engine::Chromium;
using Clock = std::chrono::steady_clock;
using Vantrel::Bench::EpochSeconds;
using Vantrel::Bench::Percentile;
using Vantrel::Bench::ProcessTreeCpuSeconds;
using Vantrel::Bench::ReadStamp;
using Vantrel::Bench::StampAge;

constexpr int ViewWidth = 1280;
constexpr int ViewHeight = 720;
constexpr std::chrono::seconds Warmup{2};

struct Page {
    const char* name;
    const char* file;
};

constexpr Page Pages[] = {
    {"benchmark", PELTO_ENGINE_FPS_PAGE},
    {"canvas", PELTO_FRAME_PATHS_CANVAS_PAGE},
    {"css", PELTO_FRAME_PATHS_CSS_PAGE},
    {"still", PELTO_ENGINE_FPS_STILL_PAGE},
};

struct Settings {
    int seconds = 8;
    int pairs = 5;
    std::vector<Page> pages;
    bool engine = false;
    ChromiumOptions options;
    std::chrono::milliseconds pump{16};
};

// One run of one side: frames per second and the ages of its frames.
struct Run {
    double fps = 0;
    std::vector<double> ageMs;
    double startToFrameMs = 0;
    long residentKiB = 0;
    // CPU time while measured, in percent of one core.
    double cpuPercent = 0;
};

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double EpochMilliseconds() {
    return EpochSeconds() * 1000;
}

double Median(std::vector<double> values) {
    return Percentile(std::move(values), 0.5);
}

Settings ParseSettings(int argc, char** argv) {
    Settings settings;
    settings.options = ChromiumOptions::FromSettings();
    std::string page = "all";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::string value = argument.substr(argument.find('=') + 1);
        if (argument.starts_with("--seconds="))
            settings.seconds = std::max(1, std::atoi(value.c_str()));
        else if (argument.starts_with("--pairs="))
            settings.pairs = std::max(1, std::atoi(value.c_str()));
        else if (argument.starts_with("--page="))
            page = value;
        else if (argument == "--engine")
            settings.engine = true;
        else if (argument.starts_with("--format="))
            settings.options.screencastFormat =
                value == "png" ? ScreencastFormat::Png : ScreencastFormat::Jpeg;
        else if (argument.starts_with("--quality="))
            settings.options.screencastQuality = std::clamp(std::atoi(value.c_str()), 1, 100);
        else if (argument.starts_with("--pump-ms="))
            settings.pump = std::chrono::milliseconds(std::max(0, std::atoi(value.c_str())));
    }
    for (const Page& candidate : Pages)
        if (page == "all" || page == candidate.name)
            settings.pages.push_back(candidate);
    return settings;
}

std::string PageUrl(const Page& page) {
    return std::string("file://") + page.file + "#stamp";
}

long ResidentKiB(std::uint32_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + 6);
    return 0;
}

// The host's view: the pelto executable started and driven through the SDK. It copies out every new frame,
// as a host does, and reads the stamp of the copy; the frame was readable when its number was first seen.
Run RunHost(const Settings& settings, const Page& page) {
    using namespace std::chrono_literals;
    Run run;
    const Clock::time_point start = Clock::now();
    Vantrel::Sdk::PeltoProcess pelto;
    std::unique_ptr<Vantrel::Sdk::PeltoConnection> connection;
    if (Vantrel::Sdk::PeltoProcess::Start(PELTO_BINARY, {}, pelto) ||
        Vantrel::Sdk::PeltoConnection::Connect(pelto.ProcessId(), 10s, connection) ||
        connection->CreateBrowser(1, PageUrl(page), ViewWidth, ViewHeight, {}))
        return run;
    std::optional<Vantrel::Pelto::OnAfterCreatedEventData> created;
    while (!created && MillisecondsSince(start) < 30000)
        if (auto raw = connection->ReadEvent(100ms))
            if (auto event = Vantrel::Sdk::DecodeEvent(*raw))
                if (auto* announced = std::get_if<Vantrel::Pelto::OnAfterCreatedEventData>(&*event))
                    created = *announced;
    Vantrel::Sdk::SharedTexture texture;
    if (!created || Vantrel::Sdk::SharedTexture::Open(created->textureInfo.sharedHandle, texture))
        return run;
    while (texture.FrameNumber() == 0 && MillisecondsSince(start) < 30000)
        std::this_thread::sleep_for(1ms);
    run.startToFrameMs = MillisecondsSince(start);
    std::this_thread::sleep_for(Warmup);
    const std::size_t pitch = static_cast<std::size_t>(texture.Width()) * 4;
    std::vector<std::byte> copy(pitch * texture.Height());
    const std::uint64_t firstFrame = texture.FrameNumber();
    std::uint64_t seen = firstFrame;
    const double cpuBefore = ProcessTreeCpuSeconds(pelto.ProcessId());
    const Clock::time_point measured = Clock::now();
    const Clock::time_point end = measured + std::chrono::seconds(settings.seconds);
    while (Clock::now() < end) {
        if (texture.FrameNumber() != seen) {
            const double readable = EpochMilliseconds();
            if (!texture.CopyFrame(copy, pitch, seen))
                if (auto stamp = ReadStamp(reinterpret_cast<const std::uint8_t*>(copy.data()), pitch))
                    run.ageMs.push_back(StampAge(*stamp, readable));
        }
        std::this_thread::sleep_for(1ms);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - measured).count();
    run.cpuPercent = (ProcessTreeCpuSeconds(pelto.ProcessId()) - cpuBefore) * 100 / elapsed;
    run.fps = static_cast<double>(texture.FrameNumber() - firstFrame) / elapsed;
    run.residentKiB = ResidentKiB(pelto.ProcessId());
    connection->TerminateApp();
    pelto.WaitForExit(15s);
    return run;
}

// The bare client: the same Chromium with its own defaults, the screencast read straight off the pipe. The
// frames are kept as they came and their stamps read after the run, so that no decoding slows the client.
Run RunBare(const Settings& settings, const Page& page) {
    Vantrel::Bench::BareChromium bare(settings.options);
    struct Received {
        double epochMs;
        std::string image;
    };
    std::vector<Received> received;
    int frames = 0;
    bool counting = false;
    const Clock::time_point start = Clock::now();
    Run run;
    bare.Start();
    bare.Connection().SetFrameHandler(
        [&](const std::string& frameSession, std::string_view image, const Json::Value& params) {
            bare.Connection().SendFrameAck(frameSession, IntMember(params, "sessionId"));
            if (run.startToFrameMs == 0)
                run.startToFrameMs = MillisecondsSince(start);
            if (!counting)
                return;
            ++frames;
            received.push_back({EpochMilliseconds(), std::string(image)});
        });
    bare.OpenPage(PageUrl(page), ViewWidth, ViewHeight);
    bare.PumpFor(Warmup);
    counting = true;
    received.reserve(static_cast<std::size_t>(settings.seconds) * 120);
    const double cpuBefore = ProcessTreeCpuSeconds(bare.ProcessId());
    const Clock::time_point measured = Clock::now();
    bare.PumpFor(std::chrono::seconds(settings.seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - measured).count();
    run.cpuPercent = (ProcessTreeCpuSeconds(bare.ProcessId()) - cpuBefore) * 100 / elapsed;
    run.fps = frames / elapsed;
    bare.Stop();
    FrameDecoder decoder;
    for (const Received& frame : received)
        if (decoder.Decode(frame.image))
            if (auto stamp = ReadStamp(decoder.Pixels(), static_cast<std::size_t>(decoder.Width()) * 4))
                run.ageMs.push_back(StampAge(*stamp, frame.epochMs));
    return run;
}

// The client of the in-process engine run: a fixed view, and every paint counted.
class BenchClient : public CefClient, public CefRenderHandler, public CefLoadHandler {
public:
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect.Set(0, 0, ViewWidth, ViewHeight); }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { loaded = Clock::now(); }
    void OnPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t, const RectList&, const void*,
                 int width, int) override {
        if (firstPaintMs == 0)
            firstPaintMs = MillisecondsSince(start);
        if (loaded == Clock::time_point{} || Clock::now() < loaded + Warmup || width != ViewWidth)
            return;
        const FrameTiming& timing = static_cast<ChromiumBrowser*>(browser.get())->PaintedFrameTiming();
        ++frames;
        receivedToPaintMs.push_back(MillisecondsSince(timing.received));
    }

    Clock::time_point start;
    Clock::time_point loaded;
    int frames = 0;
    double firstPaintMs = 0;
    std::vector<double> receivedToPaintMs;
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

void RunEngine(const Settings& settings, const Page& page) {
    CefRefPtr<BenchClient> client = new BenchClient();
    ChromiumEngine engine(settings.options);
    client->start = Clock::now();
    if (!engine.Initialize(CefSettings{}, nullptr)) {
        std::fprintf(stderr, "the engine did not start (see the log)\n");
        std::exit(1);
    }
    CefWindowInfo info;
    info.SetAsWindowless(1);
    engine.CreateBrowser(info, client, PageUrl(page), CefBrowserSettings{});
    while (client->loaded == Clock::time_point{} && MillisecondsSince(client->start) < 30000)
        PumpFor(engine, settings.pump, settings.pump);
    PumpFor(engine, settings.pump, Warmup + std::chrono::seconds(settings.seconds));
    engine.Shutdown();
    std::printf("  engine in this process: %.1f frames/s, Initialize -> first OnPaint %.0f ms, received -> "
                "OnPaint p50 %.2f ms p99 %.2f ms\n",
                client->frames / static_cast<double>(settings.seconds), client->firstPaintMs,
                Percentile(client->receivedToPaintMs, 0.5), Percentile(client->receivedToPaintMs, 0.99));
}

void PrintRun(const char* side, int pair, const Run& run) {
    std::printf("  %-5s %d: %6.1f frames/s  age p50 %6.1f ms p99 %6.1f ms (%zu stamps)  start -> first frame "
                "%5.0f ms  CPU %3.0f%%\n",
                side, pair, run.fps, Percentile(run.ageMs, 0.5), Percentile(run.ageMs, 0.99),
                run.ageMs.size(), run.startToFrameMs, run.cpuPercent);
}

std::string List(const std::vector<double>& values, int decimals) {
    std::string text;
    char number[32];
    for (double value : values) {
        std::snprintf(number, sizeof number, "%.*f", decimals, value);
        if (!text.empty())
            text += ' ';
        text += number;
    }
    return text;
}

void MeasurePage(const Settings& settings, const Page& page) {
    std::printf("%s page (%s)\n", page.name, page.file);
    std::vector<double> hostFps, bareFps, ratios, hostAge50, hostAge99, bareAge50, bareAge99, starts, hostCpu,
        bareCpu;
    long residentKiB = 0;
    for (int pair = 1; pair <= settings.pairs; ++pair) {
        // The order within a pair alternates too, so that neither side always runs on a machine just warmed.
        Run host, bare;
        if (pair % 2 == 1) {
            host = RunHost(settings, page);
            bare = RunBare(settings, page);
        } else {
            bare = RunBare(settings, page);
            host = RunHost(settings, page);
        }
        PrintRun("host", pair, host);
        PrintRun("bare", pair, bare);
        std::fflush(stdout);
        hostFps.push_back(host.fps);
        bareFps.push_back(bare.fps);
        if (bare.fps > 0)
            ratios.push_back(host.fps / bare.fps);
        hostAge50.push_back(Percentile(host.ageMs, 0.5));
        hostAge99.push_back(Percentile(host.ageMs, 0.99));
        bareAge50.push_back(Percentile(bare.ageMs, 0.5));
        bareAge99.push_back(Percentile(bare.ageMs, 0.99));
        starts.push_back(host.startToFrameMs);
        hostCpu.push_back(host.cpuPercent);
        bareCpu.push_back(bare.cpuPercent);
        residentKiB = std::max(residentKiB, host.residentKiB);
    }
    if (ratios.empty())
        std::printf("  host/bare frames/s: none to compare, the bare client got no frames\n");
    else
        std::printf("  host/bare frames/s by pair: %s  median %.2f\n", List(ratios, 2).c_str(),
                    Median(ratios));
    std::printf("  median frames/s: host %.1f bare %.1f\n", Median(hostFps), Median(bareFps));
    std::printf("  median CPU (percent of a core): host %.0f bare %.0f\n", Median(hostCpu), Median(bareCpu));
    std::printf("  median age: host (drawn -> readable in the texture) p50 %.1f p99 %.1f ms; bare (drawn -> "
                "received) p50 %.1f p99 %.1f ms\n",
                Median(hostAge50), Median(hostAge99), Median(bareAge50), Median(bareAge99));
    std::printf("  pelto start -> first frame in the host's texture: %s ms, median %.0f\n",
                List(starts, 0).c_str(), Median(starts));
    std::printf("  pelto main process resident memory (Chromium not counted): %ld KiB\n", residentKiB);
    if (settings.engine)
        RunEngine(settings, page);
}

} // namespace

int main(int argc, char** argv) {
    const Settings settings = ParseSettings(argc, argv);
    const bool png = settings.options.screencastFormat == ScreencastFormat::Png;
    std::printf("%s, %s%s, %dx%d, %d s a run, %d pairs\n", settings.options.binary.c_str(),
                png ? "png" : "jpeg quality ",
                png ? "" : std::to_string(settings.options.screencastQuality).c_str(), ViewWidth, ViewHeight,
                settings.seconds, settings.pairs);
    for (const Page& page : settings.pages)
        MeasurePage(settings, page);
    return 0;
}
