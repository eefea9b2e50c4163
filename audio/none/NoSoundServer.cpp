// No sound server backend on this build (Windows): the controller keeps the host's volume and never applies
// it, as it does on Linux while no server is reachable.
#include "audio/AudioServer.h"

#include "log/Log.h"

namespace Vantrel {

namespace {

class NoSoundServer final : public AudioServer {
public:
    void ApplyVolume(float) override {}
};

} // namespace

std::unique_ptr<AudioServer> OpenAudioServer(AudioServer::Listener&) {
    Log(LogLevel::Warning, "Vantrel::OpenAudioServer",
        "this build has no sound server: volume is not applied");
    return std::make_unique<NoSoundServer>();
}

} // namespace Vantrel
