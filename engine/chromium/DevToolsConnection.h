// The DevTools protocol over Chromium's debugging pipe: JSON messages separated by NUL bytes, commands with
// ids, and the replies and events that come back. Never waits (but in WaitForInput, when asked to): what
// cannot be written now is written by a later Pump.
#pragma once

#include "engine/BoundedJson.h"
#include "platform/Pipe.h"
#include "platform/Poll.h"

#include <json/json.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Vantrel::Engine::Chromium {

class DevToolsConnection {
public:
    /// The reply to a command: `error` is null when it succeeded, else the protocol's {code, message}.
    using ReplyHandler = std::function<void(const Json::Value& result, const Json::Value& error)>;
    /// An event; `sessionId` is empty for events of the browser itself.
    using EventHandler = std::function<void(const std::string& sessionId, const std::string& method,
                                            const Json::Value& params)>;
    /// A Page.screencastFrame event. The image is the base64 text of params.data, valid only during the call;
    /// `params` holds everything else (its "sessionId" is the number the acknowledgement names).
    using FrameHandler = std::function<void(const std::string& sessionId, std::string_view imageBase64,
                                            const Json::Value& params)>;

    /// Talks over `stream`, a stream of Platform::CreateStreamPair.
    explicit DevToolsConnection(Platform::StreamHandle stream);
    ~DevToolsConnection();
    DevToolsConnection(const DevToolsConnection&) = delete;
    DevToolsConnection& operator=(const DevToolsConnection&) = delete;

    void SetEventHandler(EventHandler handler) { onEvent = std::move(handler); }
    void SetFrameHandler(FrameHandler handler) { onFrame = std::move(handler); }

    /// Sends a command to the browser (empty `sessionId`) or to a page session; the reply reaches `onReply`
    /// from a later Pump. Returns the command's id, or 0 when the connection is closed.
    int Send(std::string_view method, const Json::Value& params, const std::string& sessionId = {},
             ReplyHandler onReply = {});

    /// Acknowledges screencast frame `ackId` of a session at once, without building a JSON tree.
    void SendFrameAck(const std::string& sessionId, int ackId);

    /// Writes what is queued, then dispatches every whole message the pipe holds now.
    void Pump();

    /// Reads and drops whatever arrives, so a peer that is shutting down never blocks on a full pipe.
    void Discard();

    /// False once the other end has gone or the connection was closed.
    bool IsOpen() const { return stream.Valid(); }
    /// Waits at most `timeout` for something to read, here or on `wake`; true when it came.
    bool WaitForInput(std::chrono::milliseconds timeout, const Platform::StreamHandle& wake = {}) const {
        return Platform::WaitReadable(stream, wake, timeout);
    }

    /// What WaitForInput waits on, for a caller that waits on more.
    Platform::NativeHandle InputHandle() const { return stream.Get(); }

    /// Drops queued messages and awaited replies and closes the stream.
    void Close();

    /// Bytes read so far, for the benchmark.
    std::size_t BytesRead() const { return bytesRead; }

private:
    void Queue(std::string_view text);
    void Flush();
    bool ReadAvailable();
    void DispatchMessages();
    void Dispatch(std::string_view message);
    bool DispatchFrame(std::string_view message);
    bool Parse(std::string_view text, Json::Value& out);

    Platform::StreamHandle stream;
    BoundedJsonReader reader;
    std::unique_ptr<Json::StreamWriter> writer;
    EventHandler onEvent;
    FrameHandler onFrame;
    std::unordered_map<int, ReplyHandler> awaitedReplies;
    int nextId = 1;
    std::string outbound;
    std::size_t outboundSent = 0;
    std::vector<char> inbound;
    std::size_t inboundFilled = 0;
    std::string frameRest;
    std::size_t bytesRead = 0;
};

} // namespace Vantrel::Engine::Chromium
