#include "sdk/Events.h"

#include "ipc/SerializedRecords.h"

#include <algorithm>

namespace Vantrel::Sdk {

namespace {

// Read size per call: a few fixed events at once, without a large buffer per connection.
constexpr std::size_t ReadChunk = 16 * 1024;

template <typename Record> std::optional<Event> DecodeFixed(const RawEvent& event) {
    if (event.header.dataType != Pelto::FixedRecordType) {
        return std::nullopt;
    }
    std::optional<Record> record = Record::Decode(event.data);
    if (!record) {
        return std::nullopt;
    }
    return Event{std::move(*record)};
}

template <typename Record, typename Convert>
std::optional<Event> DecodeSerialized(const RawEvent& event, Convert convert) {
    Record record;
    if (event.header.dataType != Pelto::SerializedRecordType ||
        !record.Deserialize(event.data.data(), event.data.size())) {
        return std::nullopt;
    }
    return Event{convert(record)};
}

ImeCompositionRangeChangedEvent ToEvent(const Pelto::ImeCompositionRangeChangedCallbackData& record) {
    return {record.Hwnd(), record.SelectedRange(), record.CharacterBounds()};
}

LoadErrorEvent ToEvent(const Pelto::OnLoadErrorEventData& record) {
    return {record.Hwnd(), record.ErrorCode(), record.ErrorText(), record.FailedUrl()};
}

JSDialogEvent ToEvent(const Pelto::OnJSDialogEventData& record) {
    return {record.Hwnd(), record.DialogType(), record.Message(), record.CallbackId()};
}

} // namespace

std::optional<RawEvent> EventReader::Read(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (std::optional<RawEvent> event = TakeBuffered()) {
            return event;
        }
        if (failure) {
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const std::size_t held = buffered.size();
        buffered.resize(held + ReadChunk);
        const Platform::IoResult got =
            stream.Read(buffered.data() + held, ReadChunk, std::max(left, std::chrono::milliseconds{0}));
        buffered.resize(held + got.bytes);
        if (got.error == std::errc::timed_out) {
            return std::nullopt;
        }
        if (got.error || got.bytes == 0) {
            failure = got.error ? got.error : std::make_error_code(std::errc::broken_pipe);
        }
    }
}

std::optional<RawEvent> EventReader::TakeBuffered() {
    const std::optional<Pelto::IPCCmdDataHeader> header = Pelto::DecodeHeader(buffered);
    if (!header) {
        return std::nullopt;
    }
    if (header->dataSize > MaxEventDataSize) {
        failure = std::make_error_code(std::errc::message_size);
        return std::nullopt;
    }
    const std::size_t frameSize = Pelto::IPCCmdDataHeaderSize + header->dataSize;
    if (buffered.size() < frameSize) {
        return std::nullopt;
    }
    RawEvent event{*header,
                   std::vector<std::uint8_t>(buffered.begin() + Pelto::IPCCmdDataHeaderSize,
                                             buffered.begin() + static_cast<std::ptrdiff_t>(frameSize))};
    buffered.erase(buffered.begin(), buffered.begin() + static_cast<std::ptrdiff_t>(frameSize));
    return event;
}

std::optional<Event> DecodeEvent(const RawEvent& event) {
    using Pelto::BrowserCmdCode;
    const auto convert = [](const auto& record) { return ToEvent(record); };
    switch (static_cast<BrowserCmdCode>(event.header.cmdCode)) {
    case BrowserCmdCode::OnBeforeClose:
        return DecodeFixed<Pelto::OnBeforeCloseEventData>(event);
    case BrowserCmdCode::OnBeforePopup:
        return DecodeFixed<Pelto::OnBeforePopupEventData>(event);
    case BrowserCmdCode::JSObjectCallback:
        return DecodeFixed<Pelto::JSObjectCallbackEventData>(event);
    case BrowserCmdCode::OnAddressChange:
        return DecodeFixed<Pelto::OnAddressChangeEventData>(event);
    case BrowserCmdCode::OnCursorChange:
        return DecodeFixed<Pelto::OnCursorChangeEventData>(event);
    case BrowserCmdCode::OnAfterCreated:
        return DecodeFixed<Pelto::OnAfterCreatedEventData>(event);
    case BrowserCmdCode::ExecuteJavaScriptResult:
        return DecodeFixed<Pelto::ExecuteJavaScriptResultEventData>(event);
    case BrowserCmdCode::ResizeBrowserResult:
        return DecodeFixed<Pelto::ResizeBrowserResultEventData>(event);
    case BrowserCmdCode::OnLoadEnd:
        return DecodeFixed<Pelto::OnLoadEndEventData>(event);
    case BrowserCmdCode::PreloadBrowserDone:
        return DecodeFixed<Pelto::PreloadBrowserDoneEventData>(event);
    case BrowserCmdCode::OnModalDialog:
        return DecodeFixed<Pelto::OnModalDialogEventData>(event);
    case BrowserCmdCode::OnImeCompositionRangeChanged:
        return DecodeSerialized<Pelto::ImeCompositionRangeChangedCallbackData>(event, convert);
    case BrowserCmdCode::OnLoadError:
        return DecodeSerialized<Pelto::OnLoadErrorEventData>(event, convert);
    case BrowserCmdCode::OnJSDialog:
        return DecodeSerialized<Pelto::OnJSDialogEventData>(event, convert);
    default:
        return std::nullopt;
    }
}

} // namespace Vantrel::Sdk
