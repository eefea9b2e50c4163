// Fixed event records: what pelto sends the host for the events that are not serialized.
//
// Each record is a plain value whose `layout` places its fields (docs/protocol.md, "Fixed events"). Encode
// (pelto side) always gives FixedEventSize bytes: the fields at their offsets, every other byte zero, each
// text in a text field cut to TextFieldSize - 1 bytes and a NUL (a cut may split a multi-byte UTF-8
// sequence). Decode (host side) fails when the payload is shorter than the layout's minimum; a text is read
// up to the first NUL inside its field.
#pragma once

#include "wire/BrowserCmdCode.h"
#include "wire/IPCCmdDataHeader.h"
#include "wire/SharedTypes.h"
#include "wire/WireLayout.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::Pelto {

/// Width of a text field in a fixed event; it holds at most TextFieldSize - 1 bytes of text.
constexpr std::size_t TextFieldSize = 2048;

/// OnBeforeClose event.
struct OnBeforeCloseEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnBeforeClose;
    std::uint64_t hwnd = 0;

    static constexpr FixedLayout layout{
        "OnBeforeCloseEventData",
        At(0, &OnBeforeCloseEventData::hwnd, "window handle"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, FixedEventSize); }
    static std::optional<OnBeforeCloseEventData> Decode(Payload payload) {
        return DecodeFixed<OnBeforeCloseEventData>(payload);
    }
    bool operator==(const OnBeforeCloseEventData&) const = default;
};

/// OnBeforePopup event. The five integers are the popup's requested features.
struct OnBeforePopupEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnBeforePopup;
    std::uint64_t hwnd = 0;
    std::int32_t targetDisposition = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string targetUrl;

    static constexpr FixedLayout layout{
        "OnBeforePopupEventData",
        At(0, &OnBeforePopupEventData::hwnd, "window handle"),
        At(8, &OnBeforePopupEventData::targetDisposition, "target disposition"),
        At(12, &OnBeforePopupEventData::x, "x"),
        At(16, &OnBeforePopupEventData::y, "y"),
        At(20, &OnBeforePopupEventData::width, "width"),
        At(24, &OnBeforePopupEventData::height, "height"),
        TextFieldAt(28, TextFieldSize, &OnBeforePopupEventData::targetUrl, "target URL"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, FixedEventSize); }
    static std::optional<OnBeforePopupEventData> Decode(Payload payload) {
        return DecodeFixed<OnBeforePopupEventData>(payload);
    }
    bool operator==(const OnBeforePopupEventData&) const = default;
};

/// JSObjectCallback event. The two texts the page passed, in order.
struct JSObjectCallbackEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::JSObjectCallback;
    std::uint64_t hwnd = 0;
    std::string firstText;
    std::string secondText;

    static constexpr FixedLayout layout{
        "JSObjectCallbackEventData",
        At(0, &JSObjectCallbackEventData::hwnd, "window handle"),
        TextFieldAt(8, TextFieldSize, &JSObjectCallbackEventData::firstText, "first text"),
        TextFieldAt(2056, TextFieldSize, &JSObjectCallbackEventData::secondText, "second text"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, FixedEventSize); }
    static std::optional<JSObjectCallbackEventData> Decode(Payload payload) {
        return DecodeFixed<JSObjectCallbackEventData>(payload);
    }
    bool operator==(const JSObjectCallbackEventData&) const = default;
};

/// OnAddressChange event.
struct OnAddressChangeEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnAddressChange;
    std::uint64_t hwnd = 0;
    std::string url;

    static constexpr FixedLayout layout{
        "OnAddressChangeEventData",
        At(0, &OnAddressChangeEventData::hwnd, "window handle"),
        TextFieldAt(8, TextFieldSize, &OnAddressChangeEventData::url, "main-frame URL"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, FixedEventSize); }
    static std::optional<OnAddressChangeEventData> Decode(Payload payload) {
        return DecodeFixed<OnAddressChangeEventData>(payload);
    }
    bool operator==(const OnAddressChangeEventData&) const = default;
};

/// OnCursorChange event.
struct OnCursorChangeEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnCursorChange;
    std::uint64_t hwnd = 0;
    std::uint64_t cursor = 0;

    static constexpr FixedLayout layout{
        "OnCursorChangeEventData",
        At(0, &OnCursorChangeEventData::hwnd, "window handle"),
        At(8, &OnCursorChangeEventData::cursor, "cursor handle"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, FixedEventSize); }
    static std::optional<OnCursorChangeEventData> Decode(Payload payload) {
        return DecodeFixed<OnCursorChangeEventData>(payload);
    }
    bool operator==(const OnCursorChangeEventData&) const = default;
};

/// OnAfterCreated event. The window handle is 0 when creation failed; the texture is valid only on success.
struct OnAfterCreatedEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnAfterCreated;
    std::uint64_t hwnd = 0;
    std::int32_t requestId = 0;
    bool success = false;
    SharedTextureInfo textureInfo;

    static constexpr FixedLayout layout{
        "OnAfterCreatedEventData",
        At(0, &OnAfterCreatedEventData::hwnd, "window handle"),
        At(8, &OnAfterCreatedEventData::requestId, "request id of the create command"),
        At(12, &OnAfterCreatedEventData::success, "success"),
        At(16, &OnAfterCreatedEventData::textureInfo),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, FixedEventSize); }
    static std::optional<OnAfterCreatedEventData> Decode(Payload payload) {
        return DecodeFixed<OnAfterCreatedEventData>(payload);
    }
    bool operator==(const OnAfterCreatedEventData&) const = default;
};

/// ExecuteJavaScriptResult event.
struct ExecuteJavaScriptResultEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::ExecuteJavaScriptResult;
    std::uint64_t hwnd = 0;
    std::int32_t requestId = 0;
    bool success = false;
    std::string result;

    static constexpr FixedLayout layout{
        "ExecuteJavaScriptResultEventData",
        At(0, &ExecuteJavaScriptResultEventData::hwnd, "window handle"),
        At(8, &ExecuteJavaScriptResultEventData::requestId, "request id"),
        At(12, &ExecuteJavaScriptResultEventData::success, "success"),
        TextFieldAt(13, TextFieldSize, &ExecuteJavaScriptResultEventData::result, "result"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, FixedEventSize); }
    static std::optional<ExecuteJavaScriptResultEventData> Decode(Payload payload) {
        return DecodeFixed<ExecuteJavaScriptResultEventData>(payload);
    }
    bool operator==(const ExecuteJavaScriptResultEventData&) const = default;
};

/// ResizeBrowserResult event. The texture is the one after the resize.
struct ResizeBrowserResultEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::ResizeBrowserResult;
    std::uint64_t hwnd = 0;
    bool success = false;
    SharedTextureInfo textureInfo;

    static constexpr FixedLayout layout{
        "ResizeBrowserResultEventData",
        At(0, &ResizeBrowserResultEventData::hwnd, "window handle"),
        At(8, &ResizeBrowserResultEventData::success, "success"),
        At(16, &ResizeBrowserResultEventData::textureInfo),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, FixedEventSize); }
    static std::optional<ResizeBrowserResultEventData> Decode(Payload payload) {
        return DecodeFixed<ResizeBrowserResultEventData>(payload);
    }
    bool operator==(const ResizeBrowserResultEventData&) const = default;
};

/// OnLoadEnd event.
struct OnLoadEndEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnLoadEnd;
    std::uint64_t hwnd = 0;

    static constexpr FixedLayout layout{
        "OnLoadEndEventData",
        At(0, &OnLoadEndEventData::hwnd, "window handle"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, FixedEventSize); }
    static std::optional<OnLoadEndEventData> Decode(Payload payload) {
        return DecodeFixed<OnLoadEndEventData>(payload);
    }
    bool operator==(const OnLoadEndEventData&) const = default;
};

/// No payload when the preload browser finished loading; FixedEventSize zero bytes when the preload was
/// refused. Decode takes any non-empty payload as refused.
struct PreloadBrowserDoneEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::PreloadBrowserDone;
    bool refused = false;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<PreloadBrowserDoneEventData> Decode(Payload payload);
    bool operator==(const PreloadBrowserDoneEventData&) const = default;
};

/// OnModalDialog event.
struct OnModalDialogEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnModalDialog;
    std::uint64_t hwnd = 0;
    std::uint64_t dialogHwnd = 0;

    static constexpr FixedLayout layout{
        "OnModalDialogEventData",
        At(0, &OnModalDialogEventData::hwnd, "window handle"),
        At(8, &OnModalDialogEventData::dialogHwnd, "handle of the modal dialog window"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, FixedEventSize); }
    static std::optional<OnModalDialogEventData> Decode(Payload payload) {
        return DecodeFixed<OnModalDialogEventData>(payload);
    }
    bool operator==(const OnModalDialogEventData&) const = default;
};

} // namespace Vantrel::Pelto
