// Fixed event records: what pelto sends the host for the events that are not serialized.
//
// Encode (pelto side) always gives FixedEventSize bytes: the fields at their offsets, every other byte zero,
// each text in a 2048-byte field cut to 2047 bytes and a NUL (a cut may split a multi-byte UTF-8
// sequence). Decode (host side) fails when the payload is shorter than the fields it reads; a text is read up
// to the first NUL inside its field.
#pragma once

#include "ipc/BrowserCmdCode.h"
#include "ipc/IPCCmdDataHeader.h"
#include "ipc/SharedTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::Pelto {

/// Width of a text field in a fixed event; it holds at most TextFieldSize - 1 bytes of text.
constexpr std::size_t TextFieldSize = 2048;

/// +0 uint64 window handle.
struct OnBeforeCloseEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnBeforeClose;
    std::uint64_t hwnd = 0;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<OnBeforeCloseEventData> Decode(Payload payload);
    bool operator==(const OnBeforeCloseEventData&) const = default;
};

/// +0 uint64 window handle; +8 int32 target disposition; +12 int32 x; +16 int32 y; +20 int32 width;
/// +24 int32 height; +28 target URL (2048).
struct OnBeforePopupEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnBeforePopup;
    std::uint64_t hwnd = 0;
    std::int32_t targetDisposition = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string targetUrl;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<OnBeforePopupEventData> Decode(Payload payload);
    bool operator==(const OnBeforePopupEventData&) const = default;
};

/// +0 uint64 window handle; +8 first text (2048); +2056 second text (2048).
struct JSObjectCallbackEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::JSObjectCallback;
    std::uint64_t hwnd = 0;
    std::string firstText;
    std::string secondText;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<JSObjectCallbackEventData> Decode(Payload payload);
    bool operator==(const JSObjectCallbackEventData&) const = default;
};

/// +0 uint64 window handle; +8 main-frame URL (2048).
struct OnAddressChangeEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnAddressChange;
    std::uint64_t hwnd = 0;
    std::string url;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<OnAddressChangeEventData> Decode(Payload payload);
    bool operator==(const OnAddressChangeEventData&) const = default;
};

/// +0 uint64 window handle; +8 uint64 cursor handle.
struct OnCursorChangeEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnCursorChange;
    std::uint64_t hwnd = 0;
    std::uint64_t cursor = 0;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<OnCursorChangeEventData> Decode(Payload payload);
    bool operator==(const OnCursorChangeEventData&) const = default;
};

/// +0 uint64 window handle (0 when creation failed); +8 int32 requestId; +12 uint8 success;
/// +16 SharedTextureInfo (valid only on success).
struct OnAfterCreatedEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnAfterCreated;
    std::uint64_t hwnd = 0;
    std::int32_t requestId = 0;
    bool success = false;
    SharedTextureInfo textureInfo;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<OnAfterCreatedEventData> Decode(Payload payload);
    bool operator==(const OnAfterCreatedEventData&) const = default;
};

/// +0 uint64 window handle; +8 int32 requestId; +12 uint8 success; +13 result text (2048).
struct ExecuteJavaScriptResultEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::ExecuteJavaScriptResult;
    std::uint64_t hwnd = 0;
    std::int32_t requestId = 0;
    bool success = false;
    std::string result;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<ExecuteJavaScriptResultEventData> Decode(Payload payload);
    bool operator==(const ExecuteJavaScriptResultEventData&) const = default;
};

/// +0 uint64 window handle; +8 uint8 success; +16 SharedTextureInfo after the resize.
struct ResizeBrowserResultEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::ResizeBrowserResult;
    std::uint64_t hwnd = 0;
    bool success = false;
    SharedTextureInfo textureInfo;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<ResizeBrowserResultEventData> Decode(Payload payload);
    bool operator==(const ResizeBrowserResultEventData&) const = default;
};

/// +0 uint64 window handle.
struct OnLoadEndEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnLoadEnd;
    std::uint64_t hwnd = 0;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<OnLoadEndEventData> Decode(Payload payload);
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

/// +0 uint64 window handle; +8 uint64 handle of the modal dialog window.
struct OnModalDialogEventData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnModalDialog;
    std::uint64_t hwnd = 0;
    std::uint64_t dialogHwnd = 0;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<OnModalDialogEventData> Decode(Payload payload);
    bool operator==(const OnModalDialogEventData&) const = default;
};

} // namespace Vantrel::Pelto
