#include "engine/chromium/DevToolsConnection.h"

#include "engine/chromium/JsonAccess.h"
#include "log/Log.h"
#include "platform/Poll.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

namespace Vantrel::Engine::Chromium {

namespace {

// A frame of a large view is a few MB of base64; a message far beyond that means the stream is out of step.
constexpr std::size_t MaxMessageSize = 256u << 20;
constexpr std::size_t ReadChunk = 1u << 20;
// Bounds one pump's reading, so a peer that writes without pause cannot keep the main loop here.
constexpr std::size_t MaxReadPerPump = 64u << 20;
// Chromium's messages are a few levels deep; this is the depth jsoncpp's reader allows by default.
constexpr unsigned MaxMessageDepth = 1000;
constexpr std::string_view FramePrefix = R"({"method":"Page.screencastFrame")";
constexpr std::string_view DataKey = R"("data":")";

std::unique_ptr<Json::StreamWriter> MakeWriter() {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

} // namespace

DevToolsConnection::DevToolsConnection(Platform::StreamHandle peer)
    : stream(std::move(peer)), reader({MaxMessageSize, MaxMessageDepth}), writer(MakeWriter()) {}

DevToolsConnection::~DevToolsConnection() = default;

int DevToolsConnection::Send(std::string_view method, const Json::Value& params, const std::string& sessionId,
                             ReplyHandler onReply) {
    if (!IsOpen())
        return 0;
    const int id = nextId++;
    Json::Value message(Json::objectValue);
    message["id"] = id;
    message["method"] = std::string(method);
    message["params"] = params.isNull() ? Json::Value(Json::objectValue) : params;
    if (!sessionId.empty())
        message["sessionId"] = sessionId;
    std::ostringstream text;
    writer->write(message, &text);
    if (onReply)
        awaitedReplies.emplace(id, std::move(onReply));
    Queue(text.str());
    return id;
}

void DevToolsConnection::SendFrameAck(const std::string& sessionId, int ackId) {
    if (!IsOpen())
        return;
    // The fast path pastes the session id into the text; anything but the hex ids Chromium hands out goes
    // through the JSON writer, which escapes it.
    if (sessionId.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
        Json::Value params(Json::objectValue);
        params["sessionId"] = ackId;
        Send("Page.screencastFrameAck", params, sessionId);
        return;
    }
    char numbers[2][16];
    const auto idEnd = std::to_chars(numbers[0], numbers[0] + sizeof numbers[0], nextId++).ptr;
    const auto ackEnd = std::to_chars(numbers[1], numbers[1] + sizeof numbers[1], ackId).ptr;
    outbound.append(R"({"id":)").append(numbers[0], idEnd);
    outbound.append(R"(,"method":"Page.screencastFrameAck","params":{"sessionId":)")
        .append(numbers[1], ackEnd);
    outbound.append(R"(},"sessionId":")").append(sessionId).append("\"}");
    outbound.push_back('\0');
    Flush();
}

void DevToolsConnection::Queue(std::string_view text) {
    outbound.append(text);
    outbound.push_back('\0');
    Flush();
}

void DevToolsConnection::Flush() {
    while (IsOpen() && outboundSent < outbound.size()) {
        const Platform::IoResult written =
            Platform::WriteAvailable(stream, outbound.data() + outboundSent, outbound.size() - outboundSent);
        outboundSent += written.bytes;
        if (written.error == std::errc::resource_unavailable_try_again)
            return;
        if (written.error) {
            Log(LogLevel::Error, "Vantrel::Engine::Chromium::DevToolsConnection::Flush", "write failed: %s",
                written.error.message().c_str());
            Close();
            return;
        }
    }
    outbound.clear();
    outboundSent = 0;
}

void DevToolsConnection::Pump() {
    Flush();
    const bool stillOpen = ReadAvailable();
    DispatchMessages();
    if (!stillOpen)
        Close();
}

void DevToolsConnection::Discard() {
    if (ReadAvailable())
        inboundFilled = 0;
    else
        Close();
}

// Returns false once the stream has ended or failed; what was read before stays to be dispatched.
bool DevToolsConnection::ReadAvailable() {
    std::size_t readNow = 0;
    while (IsOpen() && readNow < MaxReadPerPump) {
        if (inbound.size() - inboundFilled < ReadChunk / 4)
            inbound.resize(std::max(inbound.size() * 2, ReadChunk));
        const Platform::IoResult got =
            Platform::ReadAvailable(stream, inbound.data() + inboundFilled, inbound.size() - inboundFilled);
        if (got.error == std::errc::resource_unavailable_try_again)
            return true;
        if (got.error || got.bytes == 0)
            return false;
        inboundFilled += got.bytes;
        readNow += got.bytes;
        bytesRead += got.bytes;
    }
    return IsOpen();
}

void DevToolsConnection::DispatchMessages() {
    std::size_t start = 0;
    while (IsOpen() && start < inboundFilled) {
        const void* end = std::memchr(inbound.data() + start, '\0', inboundFilled - start);
        if (!end)
            break;
        const std::size_t length =
            static_cast<std::size_t>(static_cast<const char*>(end) - inbound.data()) - start;
        Dispatch(std::string_view(inbound.data() + start, length));
        start += length + 1;
    }
    if (!IsOpen())
        return;
    if (start > 0) {
        std::memmove(inbound.data(), inbound.data() + start, inboundFilled - start);
        inboundFilled -= start;
    }
    if (inboundFilled > MaxMessageSize) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::DevToolsConnection::DispatchMessages",
            "message longer than %zu bytes; closing", MaxMessageSize);
        Close();
    }
}

void DevToolsConnection::Dispatch(std::string_view message) {
    if (DispatchFrame(message))
        return;
    Json::Value value;
    if (!Parse(message, value))
        return;
    const Json::Value& id = Member(value, "id");
    if (id.isInt()) {
        const auto awaited = awaitedReplies.find(id.asInt());
        if (awaited == awaitedReplies.end())
            return;
        ReplyHandler handler = std::move(awaited->second);
        awaitedReplies.erase(awaited);
        handler(Member(value, "result"), Member(value, "error"));
        return;
    }
    const std::string method = StringMember(value, "method");
    // A frame whose keys came in another order than the fast path expects still has to be acknowledged
    // and painted, or the screencast would stop.
    if (method == "Page.screencastFrame" && onFrame) {
        const Json::Value& params = Member(value, "params");
        onFrame(StringMember(value, "sessionId"), StringMember(params, "data"), params);
        return;
    }
    if (!method.empty() && onEvent)
        onEvent(StringMember(value, "sessionId"), method, Member(value, "params"));
}

// Frames are most of the traffic: their image is handed over as it lies in the read buffer and only the rest
// of the message, a few hundred bytes, goes through the JSON parser.
bool DevToolsConnection::DispatchFrame(std::string_view message) {
    if (!message.starts_with(FramePrefix) || !onFrame)
        return false;
    const std::size_t key = message.find(DataKey, FramePrefix.size());
    const std::size_t dataStart = key == std::string_view::npos ? key : key + DataKey.size();
    const std::size_t dataEnd = key == std::string_view::npos ? key : message.find('"', dataStart);
    if (dataEnd == std::string_view::npos)
        return false;
    frameRest.assign(message.substr(0, dataStart));
    frameRest.append(message.substr(dataEnd));
    Json::Value value;
    if (!Parse(frameRest, value))
        return true;
    onFrame(StringMember(value, "sessionId"), message.substr(dataStart, dataEnd - dataStart),
            Member(value, "params"));
    return true;
}

bool DevToolsConnection::Parse(std::string_view text, Json::Value& out) {
    JsonDocument document = reader.Read(text);
    if (!document.Read()) {
        Log(LogLevel::Warning, "Vantrel::Engine::Chromium::DevToolsConnection::Parse",
            "dropped a message that is %s (%zu bytes): %s", JsonFailureText(document.failure), text.size(),
            document.detail.c_str());
        return false;
    }
    out = std::move(document.value);
    return true;
}

void DevToolsConnection::Close() {
    stream.Close();
    awaitedReplies.clear();
    outbound.clear();
    outboundSent = 0;
    inboundFilled = 0;
}

} // namespace Vantrel::Engine::Chromium
