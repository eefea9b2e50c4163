// pelto's frame sources against each other, as a host sees them: the pelto executable driven through the SDK,
// once with frames from Chromium's compositor and once from its screencast, alternating run by run so that
// both meet the same machine load. For each page and view size: Chromium's CPU time per frame that reached
// the texture (its whole process tree), pelto's own CPU time per frame, frames per second in the texture,
// frame age (the page's draw time, stamped into its pixels, to the host's first look at the new frame number)
// at p50 and p99, start -> first frame, and the proportional memory (PSS) of pelto and Chromium together. The
// pages: a canvas game loop, a CSS-animated HUD, and a still HUD whose one counter ticks every 100 ms. Usage:
// pelto_frame_sources [--seconds=6] [--pairs=3] [--browsers=1] [--page=all|canvas|css|counter]
//                            [--size=all|720|1080]
#include "platform/ProcessTree.h"
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"
#include "sdk/SharedTexture.h"
#include "tools/bench/BenchSupport.h"
#include "tools/bench/FrameStamp.h"
#include "wire/FixedEventData.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace Vantrel;
using Clock = std::chrono::steady_clock;
using Bench::Percentile;

constexpr std::chrono::seconds Warmup{2};
constexpr std::chrono::seconds StartLimit{30};

struct Page {
    const char* name;
    const char* file;
};

constexpr Page Pages[] = {
    {"canvas", PELTO_FRAME_PATHS_CANVAS_PAGE},
    {"css", PELTO_FRAME_PATHS_CSS_PAGE},
    {"counter", PELTO_FRAME_SOURCES_COUNTER_PAGE},
};

struct Size {
    const char* name;
    int width;
    int height;
};

constexpr Size Sizes[] = {{"720", 1280, 720}, {"1080", 1920, 1080}};
constexpr const char* Sources[] = {"compositor", "screencast"};

struct Settings {
    int seconds = 6;
    int pairs = 3;
    int browsers = 1;
    std::vector<Page> pages;
    std::vector<Size> sizes;
};

struct Run {
    int frames = 0;
    double seconds = 0;
    double chromiumCpuMsPerFrame = 0;
    double peltoCpuMsPerFrame = 0;
    std::vector<double> ageMs;
    double startToFrameMs = 0;
    double pssMiB = 0;

    double Fps() const { return seconds > 0 ? frames / seconds : 0; }
};

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    return Percentile(std::move(values), 0.5);
}

// The proportional set size of a process and every process below it.
double TreePssMiB(Platform::Pid root) {
    std::vector<Platform::Pid> pids{root};
    for (const Platform::DescendantProcess& process : Platform::ProcessDescendants(root))
        pids.push_back(process.id);
    long kilobytes = 0;
    for (const Platform::Pid pid : pids) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.starts_with("Pss:"))
                kilobytes += std::atol(line.c_str() + 4);
    }
    return static_cast<double>(kilobytes) / 1024;
}

// A settings folder whose Pelto.conf asks for `source`; XDG_CONFIG_HOME names it for the pelto started next.
void UseFrameSource(const std::filesystem::path& home, const char* source) {
    std::filesystem::create_directories(home / "Talvik");
    std::ofstream(home / "Talvik" / "Pelto.conf") << "FrameSource=" << source << "\n";
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
}

// The created events of `count` browsers, in the order asked for; fewer when pelto did not answer in time.
std::vector<Pelto::OnAfterCreatedEventData> AwaitCreated(Sdk::PeltoConnection& connection, int count) {
    std::vector<Pelto::OnAfterCreatedEventData> created;
    const auto deadline = Clock::now() + StartLimit;
    while (static_cast<int>(created.size()) < count && Clock::now() < deadline)
        if (auto raw = connection.ReadEvent(100ms))
            if (auto event = Sdk::DecodeEvent(*raw))
                if (auto* announced = std::get_if<Pelto::OnAfterCreatedEventData>(&*event))
                    created.push_back(*announced);
    return created;
}

Run RunPelto(const Settings& settings, const Page& page, const Size& size, const char* source,
             const std::filesystem::path& home) {
    Run run;
    UseFrameSource(home, source);
    const Clock::time_point start = Clock::now();
    Sdk::PeltoProcess pelto;
    std::unique_ptr<Sdk::PeltoConnection> connection;
    if (Sdk::PeltoProcess::Start(PELTO_BINARY, {}, pelto) ||
        Sdk::PeltoConnection::Connect(pelto.ProcessId(), 10s, connection))
        return run;
    const std::string url = std::string("file://") + page.file + "#stamp";
    for (int browser = 1; browser <= settings.browsers; ++browser)
        connection->CreateBrowser(browser, url, size.width, size.height, {});
    const std::vector<Pelto::OnAfterCreatedEventData> created = AwaitCreated(*connection, settings.browsers);
    Sdk::SharedTexture texture;
    if (created.empty() || !created.front().success ||
        Sdk::SharedTexture::Open(created.front().textureInfo.sharedHandle, texture))
        return run;
    while (texture.FrameNumber() == 0 && Clock::now() < start + StartLimit)
        std::this_thread::sleep_for(1ms);
    run.startToFrameMs = MillisecondsSince(start);
    std::this_thread::sleep_for(Warmup);

    const std::size_t pitch = static_cast<std::size_t>(texture.Width()) * 4;
    std::vector<std::byte> copy(pitch * texture.Height());
    const std::uint64_t firstFrame = texture.FrameNumber();
    std::uint64_t seen = firstFrame;
    const double treeBefore = Bench::ProcessTreeCpuSeconds(pelto.ProcessId());
    const double ownBefore = Bench::ProcessCpuSeconds(pelto.ProcessId());
    const Clock::time_point measured = Clock::now();
    while (Clock::now() < measured + std::chrono::seconds(settings.seconds)) {
        if (texture.FrameNumber() != seen) {
            const double readable = Bench::EpochSeconds() * 1000;
            if (!texture.CopyFrame(copy, pitch, seen))
                if (auto stamp = Bench::ReadStamp(reinterpret_cast<const std::uint8_t*>(copy.data()), pitch))
                    run.ageMs.push_back(Bench::StampAge(*stamp, readable));
        }
        std::this_thread::sleep_for(1ms);
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - measured).count();
    const double own = Bench::ProcessCpuSeconds(pelto.ProcessId()) - ownBefore;
    const double tree = Bench::ProcessTreeCpuSeconds(pelto.ProcessId()) - treeBefore;
    run.frames = static_cast<int>(texture.FrameNumber() - firstFrame);
    if (run.frames > 0) {
        run.chromiumCpuMsPerFrame = (tree - own) * 1000 / run.frames;
        run.peltoCpuMsPerFrame = own * 1000 / run.frames;
    }
    run.pssMiB = TreePssMiB(pelto.ProcessId());
    connection->TerminateApp();
    if (!pelto.WaitForExit(15s))
        pelto.Kill();
    return run;
}

void PrintRun(const char* source, int pair, const Run& run) {
    std::printf(
        "  %-10s %d: %5.1f frames/s  Chromium %6.2f ms CPU/frame  pelto %5.2f ms CPU/frame  age p50 %6.1f "
        "p99 %6.1f ms (%zu stamps)  start -> frame %5.0f ms  PSS %4.0f MiB\n",
        source, pair, run.Fps(), run.chromiumCpuMsPerFrame, run.peltoCpuMsPerFrame,
        Percentile(run.ageMs, 0.5), Percentile(run.ageMs, 0.99), run.ageMs.size(), run.startToFrameMs,
        run.pssMiB);
}

struct Summary {
    std::vector<double> fps, chromium, pelto, age50, age99, start, pss;

    void Add(const Run& run) {
        fps.push_back(run.Fps());
        chromium.push_back(run.chromiumCpuMsPerFrame);
        pelto.push_back(run.peltoCpuMsPerFrame);
        age50.push_back(Percentile(run.ageMs, 0.5));
        age99.push_back(Percentile(run.ageMs, 0.99));
        start.push_back(run.startToFrameMs);
        pss.push_back(run.pssMiB);
    }

    void Print(const char* source) const {
        std::printf(
            "  median %-10s %5.1f frames/s  Chromium %6.2f ms CPU/frame  pelto %5.2f ms CPU/frame  age "
            "p50 %6.1f p99 %6.1f ms  start -> frame %5.0f ms  PSS %4.0f MiB\n",
            source, Median(fps), Median(chromium), Median(pelto), Median(age50), Median(age99), Median(start),
            Median(pss));
    }
};

void Measure(const Settings& settings, const Page& page, const Size& size,
             const std::filesystem::path& home) {
    std::printf("%s page, %dx%d, %d browser(s)\n", page.name, size.width, size.height, settings.browsers);
    Summary summaries[2];
    for (int pair = 1; pair <= settings.pairs; ++pair)
        // The order within a pair alternates too, so that neither source always runs on a machine just
        // warmed.
        for (int turn = 0; turn < 2; ++turn) {
            const int source = (turn + pair) % 2;
            const Run run = RunPelto(settings, page, size, Sources[source], home);
            PrintRun(Sources[source], pair, run);
            summaries[source].Add(run);
            std::fflush(stdout);
        }
    summaries[0].Print(Sources[0]);
    summaries[1].Print(Sources[1]);
    const double compositor = Median(summaries[0].chromium);
    if (compositor > 0)
        std::printf(
            "  Chromium's CPU per frame, screencast / compositor: %.1fx; frames/s compositor / screencast: "
            "%.2fx\n",
            Median(summaries[1].chromium) / compositor,
            Median(summaries[1].fps) > 0 ? Median(summaries[0].fps) / Median(summaries[1].fps) : 0.0);
}

Settings ParseSettings(int argc, char** argv) {
    Settings settings;
    settings.seconds = Bench::IntOption(argc, argv, "--seconds=", settings.seconds, 1);
    settings.pairs = Bench::IntOption(argc, argv, "--pairs=", settings.pairs, 1);
    settings.browsers = Bench::IntOption(argc, argv, "--browsers=", settings.browsers, 1);
    std::string page = "all";
    std::string size = "all";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--page="))
            page = argument.substr(7);
        else if (argument.starts_with("--size="))
            size = argument.substr(7);
    }
    for (const Page& candidate : Pages)
        if (page == "all" || page == candidate.name)
            settings.pages.push_back(candidate);
    for (const Size& candidate : Sizes)
        if (size == "all" || size == candidate.name)
            settings.sizes.push_back(candidate);
    return settings;
}

} // namespace

int main(int argc, char** argv) {
    const Settings settings = ParseSettings(argc, argv);
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("pelto-frame-sources-" + std::to_string(getpid()));
    for (const Size& size : settings.sizes)
        for (const Page& page : settings.pages)
            Measure(settings, page, size, home);
    std::filesystem::remove_all(home);
    return 0;
}
