// The host's link to one pelto main process: commands over the pipe, events back over a stream.
#pragma once

#include "sdk/Events.h"
#include "wire/BrowserCmdCode.h"
#include "wire/IPCCmdDataHeader.h"
#include "wire/SharedTypes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace Vantrel::Pelto {
struct WireMessage;
} // namespace Vantrel::Pelto

namespace Vantrel::Platform {
class LocalSocket;
} // namespace Vantrel::Platform

namespace Vantrel::Sdk {

class EventReader;

/// A connection to the pipe of a pelto main process. Pelto serves only the process named by its
/// "--pelto_pid" switch, and only the first connection that hands over its event stream.
/// Commands may be sent from any thread; events are read from one thread at a time.
class PeltoConnection {
public:
    /// Connects to the pipe of pelto process `processId`, retrying until `timeout` has passed (the pipe
    /// appears a moment after pelto starts), and hands over the write end of the event stream.
    /// errc::permission_denied, at once and with nothing sent, when the process listening on the pipe is not
    /// `processId` (another process took pelto's pipe name); std::errc::no_such_process as soon as the
    /// process has ended without opening its pipe.
    static std::error_code Connect(std::uint32_t processId, std::chrono::milliseconds timeout,
                                   std::unique_ptr<PeltoConnection>& connection);

    PeltoConnection(const PeltoConnection&) = delete;
    PeltoConnection& operator=(const PeltoConnection&) = delete;

    /// Sends one command: the header as one message, then the payload in messages of at most
    /// MaxMessageSize bytes, nothing when it is empty. errc::message_size for a payload over 16 MiB.
    std::error_code SendCommand(std::uint32_t dataType, Pelto::BrowserCmdCode code, Pelto::Payload payload);

    std::error_code CreateBrowser(std::int32_t requestId, const std::string& url, std::int32_t width,
                                  std::int32_t height, const Pelto::DxAdapterInfo& adapter);
    std::error_code StopBrowser(std::uint64_t hwnd);
    std::error_code ExecuteJavaScript(std::uint64_t hwnd, std::int32_t requestId, const std::string& script);
    std::error_code ResizeBrowser(std::uint64_t hwnd, std::uint32_t width, std::uint32_t height);
    std::error_code LoadUrl(std::uint64_t hwnd, const std::string& url);
    std::error_code SetAudioMute(std::uint64_t hwnd, bool mute);
    std::error_code TerminateApp();
    std::error_code ImeCommitText(std::uint64_t hwnd, const std::u16string& text,
                                  Pelto::Range replacementRange, std::int32_t relativeCursorPos);
    std::error_code ImeSetComposition(std::uint64_t hwnd, const std::u16string& text,
                                      const std::vector<Pelto::CompositionUnderline>& underlines,
                                      Pelto::Range replacementRange, Pelto::Range selectionRange);
    std::error_code ImeCancelComposition(std::uint64_t hwnd);
    std::error_code ImeFinishComposition(std::uint64_t hwnd, bool keepSelection);
    /// Forwards a raw window message (WM_* mouse and keyboard messages) to a browser.
    std::error_code WinMsg(std::uint64_t hwnd, std::uint32_t message, std::uint64_t wParam,
                           std::uint64_t lParam);
    std::error_code SetAuthenticationToken(const std::string& token);
    std::error_code SetCookie(const std::string& url, const std::string& name, const std::string& value,
                              const std::string& path);
    std::error_code DeleteCookies(const std::string& url, const std::string& name);
    std::error_code PreloadBrowser();
    std::error_code SetJSDialogConfirm(std::uint64_t hwnd, std::int64_t callbackId, bool accept);
    /// `volume` from 0.0 to 1.0.
    std::error_code SetVolumeLevel(float volume);
    std::error_code ReloadBrowser(std::uint64_t hwnd, bool ignoreCache);

    /// The next event, waiting at most `timeout`; empty on time-out or once the stream has failed
    /// (EventFailure() says why).
    std::optional<RawEvent> ReadEvent(std::chrono::milliseconds timeout);
    /// The next event if it has fully arrived; never waits.
    std::optional<RawEvent> PollEvent() { return ReadEvent(std::chrono::milliseconds{0}); }
    /// Empty while events can still come; errc::broken_pipe once pelto has closed the stream.
    std::error_code EventFailure() const;

    /// Largest message the payload of a command is cut into.
    static constexpr std::size_t MaxMessageSize = 64 * 1024;

    ~PeltoConnection();

private:
    PeltoConnection(std::unique_ptr<Platform::LocalSocket> socket, std::unique_ptr<EventReader> reader);
    std::error_code Send(const std::optional<Pelto::WireMessage>& message);

    // Behind pointers so that a host compiles against this header without the platform layer's.
    std::unique_ptr<Platform::LocalSocket> pipe;
    std::mutex sendLock; // keeps one command's messages together
    std::unique_ptr<EventReader> events;
};

} // namespace Vantrel::Sdk
