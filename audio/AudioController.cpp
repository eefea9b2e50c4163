#include "audio/AudioController.h"

#include "log/Log.h"

#include <algorithm>
#include <cmath>

namespace Vantrel {

namespace {

// Deeper than any real process tree; a loop in stale parent ids cannot hold the walk.
constexpr int MaxTreeDepth = 64;

void LogEvent(const char* tag, const char* name) {
    Log(LogLevel::Info, tag, "%s", name);
}

} // namespace

bool IsProcessOrDescendant(Platform::Pid process, Platform::Pid ancestor) {
    for (int depth = 0; depth < MaxTreeDepth && process > 1; ++depth) {
        if (process == ancestor)
            return true;
        const std::optional<Platform::Pid> parent = Platform::ParentProcessId(process);
        if (!parent)
            return false;
        process = *parent;
    }
    return false;
}

AudioController::AudioController() : AudioController(OpenAudioServer) {}

AudioController::AudioController(
    const std::function<std::unique_ptr<AudioServer>(AudioServer::Listener&)>& makeServer)
    : server(makeServer(*this)) {}

// `server` goes first, being declared last; the pointer itself is cleared only after its thread has stopped,
// where an explicit reset would clear it under a thread that may still read it.
AudioController::~AudioController() = default;

bool AudioController::SetVolume(float requested) {
    if (std::isnan(requested)) {
        Log(LogLevel::Warning, "Vantrel::AudioController::SetVolume", "volume NaN refused");
        return false;
    }
    volume.store(std::clamp(requested, 0.0F, 1.0F));
    if (applyState.load() == NotStarted || !connected.load())
        return false;
    server->ApplyVolume(volume.load());
    return true;
}

// Also called by the server's thread while the constructor has not stored `server` yet; the state is still
// NotStarted then, so `server` is not read.
void AudioController::Reapply() {
    if (applyState.load() != NotStarted)
        server->ApplyVolume(volume.load());
}

bool AudioController::IsOwnStream(const AudioStream& stream) {
    const Platform::Pid self = Platform::CurrentProcessId();
    const bool own = stream.marked || (stream.process && IsProcessOrDescendant(*stream.process, self));
    if (own)
        Log(LogLevel::Verbose, "Vantrel::AudioController::SetVolume", "SetVolume(%d - %f)",
            stream.process.value_or(0), static_cast<double>(volume.load()));
    return own;
}

void AudioController::OnVolumeApplied(int streams, bool ok) {
    int pending = Pending;
    if (streams > 0 && ok)
        applyState.compare_exchange_strong(pending, Applied);
}

void AudioController::OnServerConnected() {
    connected.store(true);
    unavailableLogged.store(false);
    Log(LogLevel::Info, "Vantrel::AudioController::OnServerConnected", "sound server connected");
    Reapply();
}

void AudioController::OnServerUnavailable() {
    connected.store(false);
    if (!unavailableLogged.exchange(true))
        Log(LogLevel::Info, "Vantrel::AudioController::OnServerUnavailable",
            "no sound server: the volume is kept until one appears");
}

void AudioController::OnDefaultDeviceChanged() {
    LogEvent("Vantrel::AudioController::OnDefaultDeviceChanged", "AudioController::OnDefaultDeviceChanged");
    Reapply();
}

void AudioController::OnDeviceAdded() {
    LogEvent("Vantrel::AudioController::OnDeviceAdded", "AudioController::OnDeviceAdded");
}

void AudioController::OnDeviceRemoved() {
    LogEvent("Vantrel::AudioController::OnDeviceRemoved", "AudioController::OnDeviceRemoved");
}

void AudioController::OnStreamAdded() {
    Reapply();
}

} // namespace Vantrel
