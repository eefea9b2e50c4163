/*
 * Connects the host to a pelto main process and carries commands and events. Connect retries the
 * local socket until the deadline or until the process has ended, then checks that the listening
 * peer is that process. Only after that check does it create an OS pipe and send the pipe's write
 * end as the initial data. The connection then owns the socket and an EventReader on the read end.
 * Typed command methods build a fixed or serialized WireMessage and pass it through Send to
 * SendCommand, which writes the header and then the payload in chunks while holding `sendLock`.
 */
#include "sdk/PeltoConnection.h"

#include "platform/LocalSocket.h"
#include "platform/Process.h"
#include "sdk/EventReader.h"
#include "wire/ByteOrder.h"
#include "wire/CommandPipe.h"
#include "wire/FixedCmdData.h"
#include "wire/SerializedRecords.h"
#include "wire/WireMessage.h"

#include <algorithm>
#include <array>
#include <thread>

namespace Vantrel::Sdk {

namespace {

constexpr auto RetryPause = std::chrono::milliseconds(10);

// No listener yet (pelto still starting), or a backlog that is full for a moment.
bool WorthRetrying(const std::error_code& error) {
    // Any other error, such as one from permissions, ends the retries at once.
    return error == std::errc::connection_refused || error == std::errc::resource_unavailable_try_again ||
           error == std::errc::no_such_file_or_directory;
}

// A pelto that has ended will never open its pipe: waiting out the time-out would only delay the failure.
bool HasEnded(std::uint32_t processId) {
    Platform::ProcessStatus status;
    // A query that fails for another reason counts as not ended, so retrying continues until the
    // deadline.
    const std::error_code error = Platform::QueryProcessStatus(static_cast<Platform::Pid>(processId), status);
    return error == std::errc::no_such_process || (!error && status.ended);
}

std::error_code ConnectWithRetries(std::uint32_t processId, std::chrono::steady_clock::time_point deadline,
                                   Platform::LocalSocket& pipe) {
    const std::string name = Pelto::MakePipeName(processId);
    for (;;) {
        const std::error_code error = Platform::LocalSocket::Connect(name, pipe);
        const auto now = std::chrono::steady_clock::now();
        // At the deadline the last retryable error itself is returned, for example
        // connection_refused.
        if (!error || !WorthRetrying(error) || now >= deadline) {
            return error;
        }
        // Asked only after a retryable failure, so a working connect never pays for a process
        // query.
        if (HasEnded(processId)) {
            return std::make_error_code(std::errc::no_such_process);
        }
        // The pause is cut to the time left: with 4 ms to the deadline, it sleeps 4 ms, not 10.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(RetryPause, deadline - now));
    }
}

// Anyone can listen on a pipe's name before pelto does; the pipe is pelto's only when the process that
// listens on it is the process the name was made for. Nothing is handed to anyone else.
std::error_code CheckPeer(const Platform::LocalSocket& pipe, std::uint32_t processId) {
    std::uint32_t peer = 0;
    if (const std::error_code error = pipe.PeerProcessId(peer)) {
        return error;
    }
    // On a mismatch Connect returns before the hand-over, and its local socket closes with nothing
    // written.
    return peer == processId ? std::error_code() : std::make_error_code(std::errc::permission_denied);
}

// The initial data: 8 bytes with our number for the handle, carrying the pipe's write end itself. Our
// copy of the write end closes on return, so the stream ends when pelto closes its copy.
std::error_code HandOverEventStream(const Platform::LocalSocket& pipe, Platform::StreamHandle& readEnd) {
    Platform::PipeEnds ends;
    if (const std::error_code error = Platform::CreatePipe(ends)) {
        return error;
    }
    std::array<std::uint8_t, 8> initialData{};
    // The handle's own numeric value goes little-endian into the 8 bytes, alongside the handle
    // passed with the data.
    Pelto::StoreLE(initialData.data(), static_cast<std::uint64_t>(ends.writeEnd.Get()));
    const Platform::IoResult sent =
        pipe.SendWithHandle(initialData.data(), initialData.size(), ends.writeEnd.Get());
    // On a failed send, `readEnd` stays untouched and the caller gets the error.
    if (sent.error) {
        return sent.error;
    }
    // The read end is moved out only after the send has succeeded.
    readEnd = std::move(ends.readEnd);
    return {};
}

} // namespace

std::error_code PeltoConnection::Connect(std::uint32_t processId, std::chrono::milliseconds timeout,
                                         std::unique_ptr<PeltoConnection>& connection) {
    Platform::LocalSocket pipe;
    // The timeout covers only the connect retries; the peer check and the hand-over do not wait
    // for it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (const std::error_code error = ConnectWithRetries(processId, deadline, pipe)) {
        return error;
    }
    if (const std::error_code error = CheckPeer(pipe, processId)) {
        return error;
    }
    Platform::StreamHandle readEnd;
    if (const std::error_code error = HandOverEventStream(pipe, readEnd)) {
        return error;
    }
    // `new` is used because the constructor is private, which std::make_unique cannot reach.
    // `connection` changes only on success.
    connection.reset(new PeltoConnection(std::make_unique<Platform::LocalSocket>(std::move(pipe)),
                                         std::make_unique<EventReader>(std::move(readEnd))));
    return {};
}

PeltoConnection::PeltoConnection(std::unique_ptr<Platform::LocalSocket> socket,
                                 std::unique_ptr<EventReader> reader)
    : pipe(std::move(socket)), events(std::move(reader)) {}

// Defined here, where LocalSocket and EventReader are complete types, as the unique_ptr members
// need for their deletion.
PeltoConnection::~PeltoConnection() = default;

std::optional<RawEvent> PeltoConnection::ReadEvent(std::chrono::milliseconds timeout) {
    return events->Read(timeout);
}

std::error_code PeltoConnection::EventFailure() const {
    return events->Failure();
}

std::error_code PeltoConnection::SendCommand(std::uint32_t dataType, Pelto::BrowserCmdCode code,
                                             Pelto::Payload payload) {
    // Checked before locking, so an oversized command sends nothing at all.
    if (payload.size() > Pelto::MaxCommandDataSize) {
        return std::make_error_code(std::errc::message_size);
    }
    // `dataSize` tells pelto how many payload bytes follow the header.
    const Pelto::IPCCmdDataHeader header{dataType, static_cast<std::int32_t>(code),
                                         static_cast<std::uint32_t>(payload.size())};
    const auto headerBytes = Pelto::EncodeHeader(header);
    // The lock is held from the header through the last part, so commands from several threads
    // never interleave on the pipe.
    const std::lock_guard guard(sendLock);
    if (const Platform::IoResult sent = pipe->Send(headerBytes.data(), headerBytes.size()); sent.error) {
        return sent.error;
    }
    // A 150 KiB payload goes as 64, 64 and 22 KiB parts; an empty payload skips the loop, and only
    // the header is sent.
    for (std::size_t offset = 0; offset < payload.size(); offset += MaxMessageSize) {
        const Pelto::Payload part =
            payload.subspan(offset, std::min(MaxMessageSize, payload.size() - offset));
        // The first failed part returns its error; parts sent before it stay sent.
        if (const Platform::IoResult sent = pipe->Send(part.data(), part.size()); sent.error) {
            return sent.error;
        }
    }
    return {};
}

std::error_code PeltoConnection::Send(const std::optional<Pelto::WireMessage>& message) {
    if (!message) {
        // An empty message is reported as message_size and nothing is sent.
        return std::make_error_code(std::errc::message_size);
    }
    // The code goes back to the enum only to match SendCommand's signature, which casts it to
    // int32 again.
    return SendCommand(message->header.dataType, static_cast<Pelto::BrowserCmdCode>(message->header.cmdCode),
                       message->payload);
}

std::error_code PeltoConnection::CreateBrowser(std::int32_t requestId, const std::string& url,
                                               std::int32_t width, std::int32_t height,
                                               const Pelto::DxAdapterInfo& adapter) {
    // The record's field order (requestId, adapter, width, height, url) differs from the parameter
    // order.
    return Send(Pelto::MakeFixedMessage(Pelto::CreateBrowserCmdData{requestId, adapter, width, height, url}));
}

std::error_code PeltoConnection::StopBrowser(std::uint64_t hwnd) {
    return Send(Pelto::MakeFixedMessage(Pelto::StopBrowserCmdData{hwnd}));
}

std::error_code PeltoConnection::ExecuteJavaScript(std::uint64_t hwnd, std::int32_t requestId,
                                                   const std::string& script) {
    return Send(Pelto::MakeFixedMessage(Pelto::ExecuteJavaScriptCmdData{hwnd, requestId, script}));
}

std::error_code PeltoConnection::ResizeBrowser(std::uint64_t hwnd, std::uint32_t width,
                                               std::uint32_t height) {
    // ResizeBrowserCmdData takes hwnd last, after width and height.
    return Send(Pelto::MakeFixedMessage(Pelto::ResizeBrowserCmdData{width, height, hwnd}));
}

std::error_code PeltoConnection::LoadUrl(std::uint64_t hwnd, const std::string& url) {
    return Send(Pelto::MakeFixedMessage(Pelto::LoadUrlCmdData{hwnd, url}));
}

std::error_code PeltoConnection::SetAudioMute(std::uint64_t hwnd, bool mute) {
    return Send(Pelto::MakeFixedMessage(Pelto::SetAudioMuteCmdData{hwnd, mute}));
}

std::error_code PeltoConnection::TerminateApp() {
    // Header only: FixedRecordType with a dataSize of 0.
    return SendCommand(Pelto::FixedRecordType, Pelto::BrowserCmdCode::TerminateApp, {});
}

std::error_code PeltoConnection::ImeCommitText(std::uint64_t hwnd, const std::u16string& text,
                                               Pelto::Range replacementRange,
                                               std::int32_t relativeCursorPos) {
    // Serialized records are built through setters and then framed by MakeSerializedMessage.
    Pelto::ImeCommitTextCmdData record;
    record.SetHwnd(hwnd);
    record.SetText(text);
    record.SetReplacementRange(replacementRange);
    record.SetRelativeCursorPos(relativeCursorPos);
    return Send(Pelto::MakeSerializedMessage(record));
}

std::error_code PeltoConnection::ImeSetComposition(std::uint64_t hwnd, const std::u16string& text,
                                                   const std::vector<Pelto::CompositionUnderline>& underlines,
                                                   Pelto::Range replacementRange,
                                                   Pelto::Range selectionRange) {
    Pelto::ImeSetCompositionCmdData record;
    record.SetHwnd(hwnd);
    record.SetText(text);
    record.SetUnderlines(underlines);
    record.SetReplacementRange(replacementRange);
    record.SetSelectionRange(selectionRange);
    return Send(Pelto::MakeSerializedMessage(record));
}

std::error_code PeltoConnection::ImeCancelComposition(std::uint64_t hwnd) {
    Pelto::ImeCancelCompositionCmdData record;
    record.SetHwnd(hwnd);
    return Send(Pelto::MakeSerializedMessage(record));
}

std::error_code PeltoConnection::ImeFinishComposition(std::uint64_t hwnd, bool keepSelection) {
    Pelto::ImeFinishCompositionCmdData record;
    record.SetHwnd(hwnd);
    record.SetKeepSelection(keepSelection);
    return Send(Pelto::MakeSerializedMessage(record));
}

std::error_code PeltoConnection::WinMsg(std::uint64_t hwnd, std::uint32_t message, std::uint64_t wParam,
                                        std::uint64_t lParam) {
    Pelto::WinMsgCmdData record;
    record.SetHwnd(hwnd);
    record.SetMessage(message);
    record.SetWParam(wParam);
    record.SetLParam(lParam);
    return Send(Pelto::MakeSerializedMessage(record));
}

std::error_code PeltoConnection::SetAuthenticationToken(const std::string& token) {
    return Send(Pelto::MakeFixedMessage(Pelto::SetAuthenticationTokenCmdData{token}));
}

std::error_code PeltoConnection::SetCookie(const std::string& url, const std::string& name,
                                           const std::string& value, const std::string& path) {
    Pelto::SetCookieCmdData record;
    record.SetUrl(url);
    record.SetName(name);
    record.SetValue(value);
    record.SetPath(path);
    return Send(Pelto::MakeSerializedMessage(record));
}

std::error_code PeltoConnection::DeleteCookies(const std::string& url, const std::string& name) {
    Pelto::DeleteCookiesCmdData record;
    record.SetUrl(url);
    record.SetName(name);
    return Send(Pelto::MakeSerializedMessage(record));
}

std::error_code PeltoConnection::PreloadBrowser() {
    // Like TerminateApp, this sends a header with no payload.
    return SendCommand(Pelto::FixedRecordType, Pelto::BrowserCmdCode::PreloadBrowser, {});
}

std::error_code PeltoConnection::SetJSDialogConfirm(std::uint64_t hwnd, std::int64_t callbackId,
                                                    bool accept) {
    // `callbackId` is the one carried by the JSDialogEvent being answered.
    return Send(Pelto::MakeFixedMessage(Pelto::SetJSDialogConfirmCmdData{hwnd, callbackId, accept}));
}

std::error_code PeltoConnection::SetVolumeLevel(float volume) {
    // The volume is passed as given; no range is enforced here.
    return Send(Pelto::MakeFixedMessage(Pelto::SetVolumeLevelCmdData{volume}));
}

std::error_code PeltoConnection::ReloadBrowser(std::uint64_t hwnd, bool ignoreCache) {
    return Send(Pelto::MakeFixedMessage(Pelto::ReloadBrowserCmdData{hwnd, ignoreCache}));
}

} // namespace Vantrel::Sdk
