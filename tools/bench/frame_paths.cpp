// The ways to get frames out of Chromium, side by side on the same pages in the same run, as a bare protocol
// client sees them with pelto's own decoding added: screencast JPEG at several qualities and PNG, a loop
// of Page.captureScreenshot with optimizeForSpeed, and a loop of HeadlessExperimental.beginFrame with a
// screenshot (one call in flight: Chromium refuses a second while a frame is pending). For each: frames per
// second, frame age (Chromium drew it, or was asked for it → decoded pixels ready) at p50 and p99, and the
// CPU time Chromium spent per frame. Chromium is started anew for every path. Usage:
// pelto_frame_paths [--seconds=5]
#include "engine/chromium/FrameDecoder.h"
#include "tools/bench/BareChromium.h"
#include "tools/bench/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Vantrel::Engine::Chromium;
using Clock = std::chrono::steady_clock;
using Vantrel::Bench::EpochSeconds;
using Vantrel::Bench::Percentile;
using Vantrel::Bench::ProcessTreeCpuSeconds;

constexpr int ViewWidth = 1280;
constexpr int ViewHeight = 720;

struct Page {
    const char* name;
    std::string url;
};

enum class Source { Screencast, Capture, BeginFrame };

struct Path {
    const char* name;
    ScreencastFormat format;
    int quality;
    Source source;
};

struct Figures {
    int frames = 0;
    std::vector<double> ageMs;
    std::vector<double> decodeMs;
    double chromiumCpuSeconds = 0;
};

// Decodes a frame as pelto does and records its age from `drawn` (seconds since the epoch; 0: unknown).
void Take(FrameDecoder& decoder, std::string_view image, double drawn, Figures& figures) {
    const Clock::time_point start = Clock::now();
    if (!decoder.Decode(image))
        return;
    figures.decodeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++figures.frames;
    if (drawn > 0)
        figures.ageMs.push_back((EpochSeconds() - drawn) * 1000);
}

Figures Measure(const Page& page, const Path& path, int seconds) {
    ChromiumOptions options = ChromiumOptions::FromSettings();
    options.screencastFormat = path.format;
    options.screencastQuality = path.quality;
    Vantrel::Bench::BareChromium bare(options);
    FrameDecoder decoder;
    Figures figures;
    bool counting = false;
    const bool beginFrame = path.source == Source::BeginFrame;
    bare.Start(FrameSourceArguments(beginFrame ? FrameSource::BeginFrame : FrameSource::Screencast));
    bare.Connection().SetFrameHandler(
        [&](const std::string& session, std::string_view image, const Json::Value& params) {
            bare.Connection().SendFrameAck(session, IntMember(params, "sessionId"));
            if (counting && path.source == Source::Screencast)
                Take(decoder, image, NumberMember(Member(params, "metadata"), "timestamp"), figures);
        });
    const std::string session = bare.OpenPage(page.url, ViewWidth, ViewHeight, beginFrame);
    if (path.source == Source::Capture)
        bare.Call("Page.stopScreencast", Json::objectValue, session);
    const Json::Value image = ScreenshotParams(options);
    Json::Value frameParams(Json::objectValue);
    frameParams["interval"] = 1000.0 / 60;
    frameParams["screenshot"] = image;
    // Frames are drawn only when asked for; the page needs them to load and settle too.
    const auto pump = [&](Clock::duration length) {
        if (!beginFrame) {
            bare.PumpFor(length);
            return;
        }
        for (const Clock::time_point until = Clock::now() + length; Clock::now() < until;) {
            const double asked = EpochSeconds();
            const Json::Value frame = bare.Call("HeadlessExperimental.beginFrame", frameParams, session);
            if (counting && frame.isMember("screenshotData"))
                Take(decoder, StringMember(frame, "screenshotData"), asked, figures);
        }
    };
    pump(std::chrono::seconds(1));
    counting = true;
    const double cpuBefore = ProcessTreeCpuSeconds(bare.ProcessId());
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    if (path.source == Source::Capture) {
        while (Clock::now() < end) {
            const double asked = EpochSeconds();
            const Json::Value shot = bare.Call("Page.captureScreenshot", image, session);
            Take(decoder, StringMember(shot, "data"), asked, figures);
        }
    } else {
        pump(end - Clock::now());
    }
    figures.chromiumCpuSeconds = ProcessTreeCpuSeconds(bare.ProcessId()) - cpuBefore;
    bare.Stop();
    return figures;
}

std::string File(const char* path) {
    return std::string("file://") + path;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = Vantrel::Bench::IntOption(argc, argv, "--seconds=", 5, 1);
    const std::vector<Page> pages = {
        {"benchmark page", File(PELTO_ENGINE_FPS_PAGE)},
        {"canvas game loop", File(PELTO_FRAME_PATHS_CANVAS_PAGE)},
        {"CSS animation", File(PELTO_FRAME_PATHS_CSS_PAGE)},
    };
    const std::vector<Path> paths = {
        {"screencast jpeg q50", ScreencastFormat::Jpeg, 50, Source::Screencast},
        {"screencast jpeg q80", ScreencastFormat::Jpeg, 80, Source::Screencast},
        {"screencast jpeg q95", ScreencastFormat::Jpeg, 95, Source::Screencast},
        {"screencast png", ScreencastFormat::Png, 80, Source::Screencast},
        {"captureScreenshot jpeg q80", ScreencastFormat::Jpeg, 80, Source::Capture},
        {"beginFrame jpeg q80", ScreencastFormat::Jpeg, 80, Source::BeginFrame},
    };
    std::printf("%dx%d, %d s a path; age = drawn (or asked, for captures and beginFrame) -> decoded\n",
                ViewWidth, ViewHeight, seconds);
    for (const Page& page : pages) {
        std::printf("%s\n", page.name);
        for (const Path& path : paths) {
            const Figures figures = Measure(page, path, seconds);
            std::printf(
                "  %-28s %6.1f frames/s  age p50 %6.1f ms p99 %6.1f ms  decode p50 %5.2f ms  Chromium "
                "CPU %5.1f ms a frame\n",
                path.name, figures.frames / static_cast<double>(seconds), Percentile(figures.ageMs, 0.5),
                Percentile(figures.ageMs, 0.99), Percentile(figures.decodeMs, 0.5),
                figures.frames > 0 ? figures.chromiumCpuSeconds * 1000 / figures.frames : 0.0);
        }
    }
    return 0;
}
