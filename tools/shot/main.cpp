// pelto-shot URL OUT.png [--size WxH] [--timeout SECONDS] [--pelto PATH] [-- PELTO ARGUMENTS...]
//
// Starts pelto as a game would, creates one browser, waits for the page to load and its frames to settle,
// copies the shared texture out and writes it as a PNG.
#include "ipc/FixedEventData.h"
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"
#include "sdk/SharedTexture.h"
#include "tools/shot/PngFile.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using namespace Vantrel;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A frame that is followed by this long without another is taken as the page's settled look.
constexpr auto SettleTime = 400ms;

struct Options {
    std::string url;
    std::string output;
    std::int32_t width = 1280;
    std::int32_t height = 720;
    std::chrono::seconds timeout{30};
    std::string pelto = PELTO_BINARY;
    std::vector<std::string> peltoArguments;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2)
                return false;
        } else if (argument == "--timeout" && hasValue) {
            options.timeout = std::chrono::seconds(std::atoi(argv[++i]));
        } else if (argument == "--pelto" && hasValue) {
            options.pelto = argv[++i];
        } else if (argument == "--") {
            options.peltoArguments.assign(argv + i + 1, argv + argc);
            break;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
        return false;
    options.url = positional[0];
    options.output = positional[1];
    return options.width > 0 && options.height > 0;
}

int Fail(const char* message) {
    std::fprintf(stderr, "pelto-shot: %s\n", message);
    return 1;
}

// Waits for the browser-created event and then for its page to load; false on a failure or time-out.
bool WaitForLoadedBrowser(Sdk::PeltoConnection& connection, Clock::time_point deadline,
                          Pelto::OnAfterCreatedEventData& created) {
    bool haveBrowser = false;
    while (Clock::now() < deadline) {
        std::optional<Sdk::RawEvent> raw = connection.ReadEvent(100ms);
        std::optional<Sdk::Event> event = raw ? Sdk::DecodeEvent(*raw) : std::nullopt;
        if (!event) {
            if (connection.EventFailure())
                return false;
            continue;
        }
        if (auto* announced = std::get_if<Pelto::OnAfterCreatedEventData>(&*event)) {
            created = *announced;
            haveBrowser = created.success;
            if (!haveBrowser)
                return false;
        } else if (auto* error = std::get_if<Sdk::LoadErrorEvent>(&*event)) {
            std::fprintf(stderr, "pelto-shot: load failed: %s (%d)\n", error->errorText.c_str(),
                         error->errorCode);
            return false;
        } else if (haveBrowser && std::holds_alternative<Pelto::OnLoadEndEventData>(*event)) {
            return true;
        }
    }
    return false;
}

// Waits until the texture has a frame and no newer one came for SettleTime.
bool WaitForSettledFrame(const Sdk::SharedTexture& texture, Clock::time_point deadline) {
    std::uint64_t lastFrame = texture.FrameNumber();
    Clock::time_point lastChange = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        const std::uint64_t frame = texture.FrameNumber();
        if (frame != lastFrame) {
            lastFrame = frame;
            lastChange = Clock::now();
        } else if (frame > 0 && Clock::now() - lastChange >= SettleTime) {
            return true;
        }
    }
    return lastFrame > 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: pelto-shot URL OUT.png [--size WxH] [--timeout SECONDS] [--pelto PATH] "
                             "[-- PELTO ARGUMENTS...]\n");
        return 2;
    }
    const Clock::time_point deadline = Clock::now() + options.timeout;
    Sdk::PeltoProcess pelto;
    std::unique_ptr<Sdk::PeltoConnection> connection;
    if (Sdk::PeltoProcess::Start(options.pelto, options.peltoArguments, pelto))
        return Fail("could not start pelto");
    if (Sdk::PeltoConnection::Connect(pelto.ProcessId(), 10s, connection))
        return Fail("could not connect to pelto");
    if (connection->CreateBrowser(1, options.url, options.width, options.height, {}))
        return Fail("could not send the create command");

    Pelto::OnAfterCreatedEventData created;
    if (!WaitForLoadedBrowser(*connection, deadline, created))
        return Fail("the page did not load");
    Sdk::SharedTexture texture;
    if (Sdk::SharedTexture::Open(created.textureInfo.sharedHandle, texture))
        return Fail("could not open the shared texture");
    if (!WaitForSettledFrame(texture, deadline))
        return Fail("no frame arrived");

    std::vector<std::byte> pixels(std::size_t{texture.RowPitch()} * texture.Height());
    std::uint64_t frame = 0;
    if (texture.CopyFrame(pixels, texture.RowPitch(), frame))
        return Fail("could not copy the frame");
    if (!Tools::WritePng(options.output, pixels, texture.Width(), texture.Height(), texture.RowPitch()))
        return Fail("could not write the PNG");

    connection->TerminateApp();
    const std::optional<Sdk::ProcessExit> exit = pelto.WaitForExit(15s);
    std::printf("%s: %ux%u, frame %llu, pelto exited with %d\n", options.output.c_str(), texture.Width(),
                texture.Height(), static_cast<unsigned long long>(frame), exit ? exit->exitCode : -1);
    return 0;
}
