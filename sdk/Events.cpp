/*
 * Maps a framed RawEvent to a typed Event. DecodeEvent picks the record kind from `cmdCode`.
 * Records with a fixed layout go through DecodeFixed, which requires FixedRecordType and then uses
 * Record::Decode. The three serialized records go through DecodeSerialized, which requires
 * SerializedRecordType, fills the record with Deserialize and then converts it with ToEvent into
 * the SDK's plain structs. Any mismatch, unknown code or failed decode yields an empty result
 * rather than an error.
 */
#include "sdk/Events.h"

#include "wire/SerializedRecords.h"

namespace Vantrel::Sdk {

namespace {

// The data type is checked before parsing, so a serialized payload is never read as a fixed
// layout.
template <typename Record> std::optional<Event> DecodeFixed(const RawEvent& event) {
    if (event.header.dataType != Pelto::FixedRecordType) {
        return std::nullopt;
    }
    // The decoded record is moved into the variant as is; fixed records are Event alternatives
    // themselves.
    std::optional<Record> record = Record::Decode(event.data);
    if (!record) {
        return std::nullopt;
    }
    return Event{std::move(*record)};
}

template <typename Record, typename Convert>
std::optional<Event> DecodeSerialized(const RawEvent& event, Convert convert) {
    // `record` starts default-constructed; because of the `||` short-circuit, Deserialize runs
    // only when the data type matched.
    Record record;
    if (event.header.dataType != Pelto::SerializedRecordType ||
        !record.Deserialize(event.data.data(), event.data.size())) {
        return std::nullopt;
    }
    // `convert` returns the SDK struct for Record, which is the alternative the Event is built
    // from.
    return Event{convert(record)};
}

// Copies the accessor values into plain fields, so the Event holds values comparable with `==`.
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

std::optional<Event> DecodeEvent(const RawEvent& event) {
    using Pelto::BrowserCmdCode;
    // The generic lambda lets one callable reach each ToEvent overload; overload resolution on the
    // record type picks the right one.
    const auto convert = [](const auto& record) { return ToEvent(record); };
    // Any int32 can be cast to the enum; a value that names no listed case falls through to
    // `default`.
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
    // Command codes and unknown values alike end here, with no event.
    default:
        return std::nullopt;
    }
}

} // namespace Vantrel::Sdk
