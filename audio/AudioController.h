// The browsers' volume: the level the host asked for, applied to the sound streams of pelto's engine.
#pragma once

#include "audio/AudioServer.h"

#include <atomic>
#include <functional>
#include <memory>

namespace Vantrel {

/// Applies the host's volume to every stream that pelto's processes play on the default playback device,
/// again whenever such a stream appears or the default device changes. Works without a sound server (the
/// volume is only kept) and picks one up when it appears.
class AudioController final : private AudioServer::Listener {
public:
    /// What has become of the stored volume.
    enum ApplyState : int {
        /// The engine's audio service has not started: requests are only stored.
        NotStarted = 0,
        /// The audio service has started and the volume still waits for a stream; the frame loop retries.
        Pending = 1,
        /// The volume was applied to a stream.
        Applied = 2,
    };

    /// Connects to the platform's sound server in the background; volume 1.0, state NotStarted.
    AudioController();
    /// For tests: a given server, made with this controller as its listener.
    explicit AudioController(
        const std::function<std::unique_ptr<AudioServer>(AudioServer::Listener&)>& makeServer);
    ~AudioController();
    AudioController(const AudioController&) = delete;
    AudioController& operator=(const AudioController&) = delete;

    /// Stores `volume` clamped to 0..1 (NaN is refused with a warning) and, once the audio service has
    /// started, asks for it on every own stream. True when the request went to the sound server; whether a
    /// stream took it shows in GetApplyState. Any thread; never waits for the server.
    bool SetVolume(float volume);
    float GetVolume() const { return volume.load(); }

    /// The engine launched its audio service: apply the stored volume again (any thread).
    void AudioServiceLaunched() { applyState.store(Pending); }
    ApplyState GetApplyState() const { return static_cast<ApplyState>(applyState.load()); }

private:
    bool IsOwnStream(const AudioStream& stream) override;
    void OnVolumeApplied(int streams, bool ok) override;
    void OnServerConnected() override;
    void OnServerUnavailable() override;
    void OnDefaultDeviceChanged() override;
    void OnDeviceAdded() override;
    void OnDeviceRemoved() override;
    void OnStreamAdded() override;

    /// Applies the stored volume again when the audio service has started.
    void Reapply();

    std::atomic<float> volume{1.0F};
    std::atomic<int> applyState{NotStarted};
    std::atomic<bool> connected{false};
    /// Whether the loss of the server was already told in the log (once until it is back).
    std::atomic<bool> unavailableLogged{false};
    // Last: its thread calls the members above until it is destroyed.
    std::unique_ptr<AudioServer> server;
};

/// Whether `process` is `ancestor` or one of its descendants (walked through parent ids).
bool IsProcessOrDescendant(Platform::Pid process, Platform::Pid ancestor);

} // namespace Vantrel
