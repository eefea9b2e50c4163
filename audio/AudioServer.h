// The system's sound server as the audio controller sees it: streams on the default playback device, their
// volume, and the server's events. One implementation per platform (pulse/ on Linux).
#pragma once

#include "platform/Process.h"

#include <memory>
#include <optional>

namespace Vantrel {

/// What is known of one playing stream.
struct AudioStream {
    /// The process that plays it, when the server knows.
    std::optional<Platform::Pid> process;
    /// Whether it carries the mark that pelto gives its engine's environment.
    bool marked = false;
};

/// A connection to the sound server with a thread of its own, which runs every listener call. Calls on the
/// object never wait for the server: requests are queued for that thread.
class AudioServer {
public:
    class Listener {
    public:
        virtual bool IsOwnStream(const AudioStream& stream) = 0;
        /// A volume request finished: `streams` own streams were changed, `ok` unless a change failed.
        virtual void OnVolumeApplied(int streams, bool ok) = 0;
        virtual void OnServerConnected() = 0;
        /// No server could be reached, or the connection was lost; reconnection goes on in the background.
        virtual void OnServerUnavailable() = 0;
        virtual void OnDefaultDeviceChanged() = 0;
        virtual void OnDeviceAdded() = 0;
        virtual void OnDeviceRemoved() = 0;
        virtual void OnStreamAdded() = 0;

    protected:
        ~Listener() = default;
    };

    virtual ~AudioServer() = default;

    /// Sets every own stream on the default playback device to `volume` (linear amplitude, 0..1). Requests
    /// made while one is under way become a single later one with the latest volume. Without a connection
    /// the request is dropped; the listener hears OnServerConnected when one is made.
    virtual void ApplyVolume(float volume) = 0;
};

/// Connects to the platform's sound server, in the background; never null. The listener must outlive the
/// returned object.
std::unique_ptr<AudioServer> OpenAudioServer(AudioServer::Listener& listener);

} // namespace Vantrel
