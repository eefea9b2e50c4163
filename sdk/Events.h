// Events from pelto as the host reads them: framing the event stream and decoding each event into a value.
#pragma once

#include "ipc/FixedEventData.h"
#include "ipc/IPCCmdDataHeader.h"
#include "ipc/SharedTypes.h"
#include "platform/Pipe.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace Vantrel::Sdk {

/// One framed event: its header and exactly `header.dataSize` payload bytes.
struct RawEvent {
    Pelto::IPCCmdDataHeader header;
    std::vector<std::uint8_t> data;
};

/// Largest event payload accepted; a larger size means the stream is out of step, and it ends there.
inline constexpr std::uint32_t MaxEventDataSize = 16u * 1024 * 1024;

/// Frames the event byte stream (a 12-byte header, then `dataSize` bytes) read from the read end of the
/// pipe whose write end pelto holds. An event cut by a time-out is completed by a later call. Use from
/// one thread at a time.
class EventReader {
public:
    EventReader() = default;
    /// Takes ownership of the stream's read end.
    explicit EventReader(Platform::StreamHandle readEnd) : stream(std::move(readEnd)) {}

    /// The next event, waiting at most `timeout` for its bytes (zero: only what is already there).
    /// Empty on time-out or once the stream has failed (see Failure()).
    std::optional<RawEvent> Read(std::chrono::milliseconds timeout);

    /// Why no further event can come: errc::broken_pipe once pelto has closed the stream,
    /// errc::message_size after an oversized event, or the read error. Empty while the stream is good.
    std::error_code Failure() const { return failure; }

private:
    std::optional<RawEvent> TakeBuffered();

    Platform::StreamHandle stream;
    std::vector<std::uint8_t> buffered;
    std::error_code failure;
};

/// OnImeCompositionRangeChanged: the composition's selected range and the bounds of its characters.
struct ImeCompositionRangeChangedEvent {
    std::uint64_t hwnd = 0;
    Pelto::Range selectedRange;
    std::vector<Pelto::Rect> characterBounds;

    bool operator==(const ImeCompositionRangeChangedEvent&) const = default;
};

/// OnLoadError: the engine's network error code, its text and the URL that failed.
struct LoadErrorEvent {
    std::uint64_t hwnd = 0;
    std::int32_t errorCode = 0;
    std::string errorText;
    std::string failedUrl;

    bool operator==(const LoadErrorEvent&) const = default;
};

/// OnJSDialog: a page's dialog; answer a confirm with SetJSDialogConfirm and `callbackId`.
struct JSDialogEvent {
    std::uint64_t hwnd = 0;
    std::int32_t dialogType = 0; // 0 alert, 1 confirm, 2 prompt
    std::string message;
    std::int64_t callbackId = 0;

    bool operator==(const JSDialogEvent&) const = default;
};

/// Every event pelto sends, as a value.
using Event =
    std::variant<Pelto::OnBeforeCloseEventData, Pelto::OnBeforePopupEventData,
                 Pelto::JSObjectCallbackEventData, Pelto::OnAddressChangeEventData,
                 Pelto::OnCursorChangeEventData, Pelto::OnAfterCreatedEventData,
                 Pelto::ExecuteJavaScriptResultEventData, Pelto::ResizeBrowserResultEventData,
                 Pelto::OnLoadEndEventData, Pelto::PreloadBrowserDoneEventData, Pelto::OnModalDialogEventData,
                 ImeCompositionRangeChangedEvent, LoadErrorEvent, JSDialogEvent>;

/// Decodes a framed event. Empty for a code that is not an event, a `dataType` other than the one of
/// the code's record kind, or a payload too short for the record's fields.
std::optional<Event> DecodeEvent(const RawEvent& event);

} // namespace Vantrel::Sdk
