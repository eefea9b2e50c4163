/*
 * Drives a PulseAudio connection from libpulse's threaded main loop, whose thread runs every
 * callback and listener call. The constructor starts the loop and connects; the context's state
 * callback leads either to OnReady, which subscribes to events and records the default sink, or to
 * ConnectionLost, which arms a one-second timer that reconnects with a fresh context. ApplyVolume
 * starts a chain of three asynchronous queries (server info, then default sink, then stream list)
 * that sets each own stream on that sink. A request made during a chain is folded into one later
 * chain. The context, timer and apply fields are touched under the loop's lock, which callbacks
 * already hold.
 */
#include "audio/pulse/PulseAudioServer.h"

#include "platform/AudioStreamMark.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace Vantrel {

namespace {

// Retrying a missing server once a second costs under 2 ms each time.
constexpr pa_usec_t ReconnectDelay = PA_USEC_PER_SEC;

// Server events reveal default-sink changes, sink events reveal devices added or removed, and
// sink-input events reveal new streams; OnEvent tells them apart.
constexpr auto SubscribedEvents = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT);

// Every registration that reaches Self passes `this` as userdata.
PulseAudioServer& Self(void* userdata) {
    return *static_cast<PulseAudioServer*>(userdata);
}

// A request that libpulse could not even queue answers nothing; its result is the caller's failure.
bool Issued(pa_operation* operation) {
    if (!operation)
        return false;
    // Dropping the reference does not cancel the request; its callback still runs when the answer
    // comes.
    pa_operation_unref(operation);
    return true;
}

std::optional<Platform::Pid> ProcessOf(const pa_proplist* properties) {
    const char* text = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
    if (!text)
        return std::nullopt;
    Platform::Pid pid = 0;
    const std::string_view digits(text);
    // The whole property must be digits: "4321" gives 4321, while "43a" or an overflowing number
    // gives no process.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return pid;
}

bool IsMarked(const pa_proplist* properties) {
    // The mark is looked up once per process; a stream without the property is not marked.
    static const Platform::AudioStreamMark mark = Platform::OwnAudioStreamMark();
    const char* value = pa_proplist_gets(properties, mark.property.c_str());
    return value && mark.value == value;
}

// Holds the loop's lock for a caller outside the loop's thread; inside it the lock is already held.
class LoopLock {
public:
    // Inside the loop's thread no lock is taken, since libpulse forbids locking from there; with a
    // null loop the guard does nothing.
    explicit LoopLock(pa_threaded_mainloop* mainLoop)
        : loop(mainLoop && !pa_threaded_mainloop_in_thread(mainLoop) ? mainLoop : nullptr) {
        if (loop)
            pa_threaded_mainloop_lock(loop);
    }
    ~LoopLock() {
        if (loop)
            pa_threaded_mainloop_unlock(loop);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop;
};

} // namespace

std::unique_ptr<AudioServer> OpenAudioServer(AudioServer::Listener& listener) {
    return std::make_unique<PulseAudioServer>(listener);
}

PulseAudioServer::PulseAudioServer(Listener& serverListener) : listener(serverListener) {
    loop = pa_threaded_mainloop_new();
    if (loop && pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
    // The object then stays inert: loop stays null, so ApplyVolume and the destructor return at
    // once.
    if (!loop) {
        listener.OnServerUnavailable();
        return;
    }
    // Connect registers callbacks that the already running loop thread may fire at once.
    LoopLock locked(loop);
    Connect();
}

PulseAudioServer::~PulseAudioServer() {
    if (!loop)
        return;
    {
        // The timer and context are released under the lock, so no callback can reach this object
        // afterwards.
        LoopLock locked(loop);
        if (reconnectTimer) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
            api->time_free(reconnectTimer);
            reconnectTimer = nullptr;
        }
        DropContext();
    }
    // libpulse requires the lock to be released before the loop is stopped.
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void PulseAudioServer::ApplyVolume(float volume) {
    // Taken before the null check; with no loop the guard does nothing.
    LoopLock locked(loop);
    if (!loop)
        return;
    // Later values overwrite earlier ones: a request for 0.5 and then one for 0.7, both made while
    // 0.3 is applying, become one later chain with 0.7.
    wantedVolume = volume;
    applyWanted = true;
    if (!applying)
        StartApply();
}

// A failed context cannot connect again: each attempt gets a new one.
void PulseAudioServer::Connect() {
    // Clearing the old context's callbacks first keeps it from reporting into the new attempt.
    DropContext();
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "pelto");
    if (!context) {
        ConnectionLost();
        return;
    }
    pa_context_set_state_callback(
        context,
        [](pa_context* changed, void* userdata) {
            // Connecting and authorizing states pass silently; only readiness or an end changes
            // anything.
            switch (pa_context_get_state(changed)) {
            case PA_CONTEXT_READY:
                Self(userdata).OnReady();
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                Self(userdata).ConnectionLost();
                break;
            default:
                break;
            }
        },
        this);
    pa_context_set_subscribe_callback(
        context,
        [](pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* userdata) {
            Self(userdata).OnEvent(event);
        },
        this);
    // No autospawn: a server that pelto started would outlive it.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        ConnectionLost();
}

void PulseAudioServer::DropContext() {
    if (!context)
        return;
    // Cleared before disconnecting, so the context's move to terminated does not call
    // ConnectionLost and schedule another reconnect.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

// The context's pending requests die with it, unanswered: the request under way ends here.
void PulseAudioServer::ConnectionLost() {
    // The first server info after reconnecting then records the sink name without reporting a
    // change.
    knowsDefaultSink = false;
    // An apply under way is reported as failed, with the streams it changed so far.
    if (applying)
        FinishApply(false);
    // A queued request is dropped; OnServerConnected leads the controller to apply the volume
    // again.
    applyWanted = false;
    listener.OnServerUnavailable();
    ScheduleReconnect();
}

void PulseAudioServer::ScheduleReconnect() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when{};
    // The retry is due one second from now; an existing timer is moved rather than duplicated.
    pa_timeval_add(pa_gettimeofday(&when), ReconnectDelay);
    if (reconnectTimer) {
        api->time_restart(reconnectTimer, &when);
        return;
    }
    reconnectTimer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) { Self(userdata).Connect(); },
        this);
}

void PulseAudioServer::OnReady() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    if (reconnectTimer) {
        // Freed once connected, so a pending retry cannot replace a ready context.
        api->time_free(reconnectTimer);
        reconnectTimer = nullptr;
    }
    Issued(pa_context_subscribe(
        context, SubscribedEvents, [](pa_context*, int, void*) {}, nullptr));
    Issued(pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) { Self(userdata).OnServerInfo(info); },
        this));
    listener.OnServerConnected();
}

void PulseAudioServer::OnEvent(pa_subscription_event_type_t event) {
    // The event value packs the facility and the kind of change in separate bit fields.
    const unsigned facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && kind == PA_SUBSCRIPTION_EVENT_NEW) {
        listener.OnStreamAdded();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_NEW) {
        listener.OnDeviceAdded();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        listener.OnDeviceRemoved();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        // A new default sink shows only as a change of the server: compare its name.
        Issued(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                Self(userdata).OnServerInfo(info);
            },
            this));
    }
}

void PulseAudioServer::OnServerInfo(const pa_server_info* info) {
    if (!info)
        return;
    const std::string name = info->default_sink_name ? info->default_sink_name : "";
    // A change is reported only against a known earlier name; a missing default sink name counts
    // as "".
    const bool changed = knowsDefaultSink && name != defaultSink;
    defaultSink = name;
    knowsDefaultSink = true;
    if (changed)
        listener.OnDefaultDeviceChanged();
}

// Server info, then the default sink's index, then every stream: three answers, each starting the next.
void PulseAudioServer::StartApply() {
    // Cleared even when the context is not ready, so such a request is dropped.
    applyWanted = false;
    if (!context || pa_context_get_state(context) != PA_CONTEXT_READY)
        return;
    // Counters restart for this chain; applyingVolume freezes the volume that this chain sets.
    applying = true;
    applyingVolume = wantedVolume;
    sinkIndex = PA_INVALID_INDEX;
    streamsChanged = 0;
    changesUnanswered = 0;
    streamsListed = false;
    applyOk = true;
    const bool issued = Issued(pa_context_get_server_info(
        context,
        [](pa_context* answered, const pa_server_info* info, void* userdata) {
            PulseAudioServer& self = Self(userdata);
            // Any missing answer or request that cannot be queued ends the chain as failed.
            if (!info || !info->default_sink_name ||
                !Issued(pa_context_get_sink_info_by_name(
                    answered, info->default_sink_name,
                    [](pa_context*, const pa_sink_info* sink, int eol, void* data) {
                        Self(data).OnDefaultSink(sink, eol);
                    },
                    userdata)))
                self.FinishApply(false);
        },
        this));
    if (!issued)
        FinishApply(false);
}

void PulseAudioServer::OnDefaultSink(const pa_sink_info* sink, int eol) {
    // The sink arrives first; a later call with no sink marks the end, where a negative eol means
    // an error.
    if (sink) {
        sinkIndex = sink->index;
        return;
    }
    if (eol < 0 || sinkIndex == PA_INVALID_INDEX ||
        !Issued(pa_context_get_sink_input_info_list(
            context,
            [](pa_context*, const pa_sink_input_info* stream, int last, void* userdata) {
                Self(userdata).OnStream(stream, last);
            },
            this)))
        FinishApply(false);
}

void PulseAudioServer::OnStream(const pa_sink_input_info* stream, int eol) {
    if (!stream) {
        streamsListed = true;
        // A positive eol means the list ended normally; a negative one marks the apply as failed.
        applyOk = applyOk && eol > 0;
        FinishApplyIfDone();
        return;
    }
    // Streams on another sink, or not claimed by the listener, are left as they are.
    if (stream->sink != sinkIndex ||
        !listener.IsOwnStream({ProcessOf(stream->proplist), IsMarked(stream->proplist)}))
        return;
    // Linear amplitude, as a 0..1 master volume means; PA_VOLUME_NORM times the value would be a cubic curve.
    pa_cvolume volume{};
    // A stream reporting zero channels still gets a valid one-channel volume.
    pa_cvolume_set(&volume, stream->volume.channels ? stream->volume.channels : 1,
                   pa_sw_volume_from_linear(applyingVolume));
    const bool issued = Issued(pa_context_set_sink_input_volume(
        context, stream->index, &volume,
        [](pa_context*, int success, void* userdata) { Self(userdata).OnStreamVolumeSet(success != 0); },
        this));
    // The chain ends when the list is done and every queued change has answered.
    if (issued)
        ++changesUnanswered;
    else
        applyOk = false;
}

void PulseAudioServer::OnStreamVolumeSet(bool success) {
    --changesUnanswered;
    if (success)
        ++streamsChanged;
    else
        applyOk = false;
    FinishApplyIfDone();
}

void PulseAudioServer::FinishApplyIfDone() {
    if (streamsListed && changesUnanswered == 0)
        FinishApply(applyOk);
}

void PulseAudioServer::FinishApply(bool ok) {
    applying = false;
    listener.OnVolumeApplied(streamsChanged, ok);
    // A request that arrived during the chain starts now, with the latest volume.
    if (applyWanted)
        StartApply();
}

} // namespace Vantrel
