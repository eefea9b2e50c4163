// Events from pelto as the host reads them: each framed event decoded into a value.
#pragma once

#include "wire/FixedEventData.h"
#include "wire/IPCCmdDataHeader.h"
#include "wire/SharedTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Vantrel::Sdk {

/// One framed event: its header and exactly `header.dataSize` payload bytes.
struct RawEvent {
    Pelto::IPCCmdDataHeader header;
    std::vector<std::uint8_t> data;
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
