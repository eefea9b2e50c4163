// The sound server on Linux: PulseAudio (or PipeWire's PulseAudio service) through libpulse.
#pragma once

#include "audio/AudioServer.h"

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <string>

namespace Vantrel {

/// Runs libpulse's threaded main loop; every member below the listener is used only with that loop locked.
class PulseAudioServer final : public AudioServer {
public:
    explicit PulseAudioServer(Listener& listener);
    ~PulseAudioServer() override;
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    void ApplyVolume(float volume) override;

private:
    void Connect();
    void DropContext();
    void ConnectionLost();
    void ScheduleReconnect();
    void OnReady();
    void OnEvent(pa_subscription_event_type_t event);
    void OnServerInfo(const pa_server_info* info);

    void StartApply();
    void OnDefaultSink(const pa_sink_info* sink, int eol);
    void OnStream(const pa_sink_input_info* stream, int eol);
    void OnStreamVolumeSet(bool success);
    void FinishApplyIfDone();
    void FinishApply(bool ok);

    Listener& listener;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* reconnectTimer = nullptr;
    std::string defaultSink;
    bool knowsDefaultSink = false;

    // The volume request under way (one at a time) and the one waiting behind it.
    bool applying = false;
    bool applyWanted = false;
    float wantedVolume = 1.0F;
    float applyingVolume = 1.0F;
    std::uint32_t sinkIndex = PA_INVALID_INDEX;
    int streamsChanged = 0;
    int changesUnanswered = 0;
    bool streamsListed = false;
    bool applyOk = true;
};

} // namespace Vantrel
