// minimal_host PELTO URL: starts pelto, creates a 640x360 browser on URL, reads one frame of its texture.
#include <sdk/Events.h>
#include <sdk/PeltoConnection.h>
#include <sdk/PeltoProcess.h>
#include <sdk/SharedTexture.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <variant>
#include <vector>

using namespace Vantrel;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    if (argc != 3)
        return std::fprintf(stderr, "usage: minimal_host PELTO URL\n"), 1;
    // pelto serves the process named on its command line: the SDK passes our process id.
    Sdk::PeltoProcess pelto;
    std::unique_ptr<Sdk::PeltoConnection> connection;
    if (const std::error_code error = Sdk::PeltoProcess::Start(argv[1], {}, pelto))
        return std::fprintf(stderr, "could not start pelto: %s\n", error.message().c_str()), 1;
    if (Sdk::PeltoConnection::Connect(pelto.ProcessId(), 10s, connection)) {
        // pelto says why it could not start (Chromium missing, for example); empty when it said nothing.
        const std::string reason = pelto.StartFailure();
        return std::fprintf(stderr, "pelto did not start%s%s\n", reason.empty() ? "" : ": ", reason.c_str()),
               1;
    }
    connection->CreateBrowser(/*requestId*/ 1, argv[2], 640, 360, {});

    // Events arrive in order: the browser with its texture's handle, later the end of the page's load or
    // its error.
    Pelto::SharedTextureInfo texture;
    for (bool loaded = false; !loaded;) {
        std::optional<Sdk::RawEvent> raw = connection->ReadEvent(30s);
        std::optional<Sdk::Event> event = raw ? Sdk::DecodeEvent(*raw) : std::nullopt;
        if (!raw)
            return std::fprintf(stderr, "no answer from pelto\n"), 1;
        if (auto* created = event ? std::get_if<Pelto::OnAfterCreatedEventData>(&*event) : nullptr) {
            if (!created->success)
                return std::fprintf(stderr, "pelto could not create the browser\n"), 1;
            texture = created->textureInfo;
        }
        if (auto* error = event ? std::get_if<Sdk::LoadErrorEvent>(&*event) : nullptr) {
            std::fprintf(stderr, "could not load %s: %s (%d)\n", error->failedUrl.c_str(),
                         error->errorText.c_str(), error->errorCode);
            connection->TerminateApp();
            pelto.WaitForExit(15s);
            return 1;
        }
        loaded = event && std::holds_alternative<Pelto::OnLoadEndEventData>(*event);
    }

    // The texture's frame counter moves with every frame pelto publishes into it.
    Sdk::SharedTexture shared;
    if (Sdk::SharedTexture::Open(texture.sharedHandle, shared))
        return std::fprintf(stderr, "could not open the texture\n"), 1;
    // The first frames may still show the page being laid out: take one after 300 ms without a new one.
    for (std::uint64_t seen = ~0ull; shared.FrameNumber() == 0 || shared.FrameNumber() != seen;) {
        seen = shared.FrameNumber();
        std::this_thread::sleep_for(300ms);
    }
    std::vector<std::byte> pixels(std::size_t{shared.RowPitch()} * shared.Height());
    std::uint64_t frame = 0;
    shared.CopyFrame(pixels, shared.RowPitch(), frame);
    const auto* first = reinterpret_cast<const unsigned char*>(pixels.data());
    std::printf("frame %llu: %ux%u, first pixel BGRA %u %u %u %u\n", static_cast<unsigned long long>(frame),
                shared.Width(), shared.Height(), first[0], first[1], first[2], first[3]);

    connection->TerminateApp(); // pelto closes its browsers and exits
    pelto.WaitForExit(15s);
    return 0;
}
