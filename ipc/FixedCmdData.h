// Fixed command records: what the host sends for the commands that are not serialized.
//
// Each record is a plain value. Encode (host side) lays the fields out at their offsets; Decode (pelto side)
// reads them back and fails when the payload is shorter than the fields it reads. A text is read up to its
// first NUL; a text whose NUL is missing is taken up to the end of the payload, never past it. Reserved
// bytes are written as zero and not read.
#pragma once

#include "ipc/BrowserCmdCode.h"
#include "ipc/IPCCmdDataHeader.h"
#include "ipc/SharedTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::Pelto {

/// +0 int32 requestId; +4 reserved (4); +8 DxAdapterInfo; +40 int32 width; +44 int32 height; +48 URL text.
struct CreateBrowserCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::CreateBrowser;
    std::int32_t requestId = 0;
    DxAdapterInfo adapter;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string url;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<CreateBrowserCmdData> Decode(Payload payload);
    bool operator==(const CreateBrowserCmdData&) const = default;
};

/// +0 uint64 window handle.
struct StopBrowserCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::StopBrowser;
    std::uint64_t hwnd = 0;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<StopBrowserCmdData> Decode(Payload payload);
    bool operator==(const StopBrowserCmdData&) const = default;
};

/// +0 uint64 window handle; +8 int32 requestId; +12 script text.
struct ExecuteJavaScriptCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::ExecuteJavaScript;
    std::uint64_t hwnd = 0;
    std::int32_t requestId = 0;
    std::string script;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<ExecuteJavaScriptCmdData> Decode(Payload payload);
    bool operator==(const ExecuteJavaScriptCmdData&) const = default;
};

/// +0 uint32 width; +4 uint32 height; +8 uint64 window handle (size first, unlike the other records).
struct ResizeBrowserCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::ResizeBrowser;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t hwnd = 0;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<ResizeBrowserCmdData> Decode(Payload payload);
    bool operator==(const ResizeBrowserCmdData&) const = default;
};

/// +0 uint64 window handle; +8 URL text.
struct LoadUrlCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::LoadUrl;
    std::uint64_t hwnd = 0;
    std::string url;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<LoadUrlCmdData> Decode(Payload payload);
    bool operator==(const LoadUrlCmdData&) const = default;
};

/// +0 uint64 window handle; +8 uint8 mute (non-zero mutes).
struct SetAudioMuteCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::SetAudioMute;
    std::uint64_t hwnd = 0;
    bool mute = false;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<SetAudioMuteCmdData> Decode(Payload payload);
    bool operator==(const SetAudioMuteCmdData&) const = default;
};

/// +0 reserved (8); +8 token text.
struct SetAuthenticationTokenCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::SetAuthenticationToken;
    std::string token;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<SetAuthenticationTokenCmdData> Decode(Payload payload);
    bool operator==(const SetAuthenticationTokenCmdData&) const = default;
};

/// +0 uint64 window handle; +8 int64 dialog callback id; +16 uint8 accept (non-zero accepts).
struct SetJSDialogConfirmCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::SetJSDialogConfirm;
    std::uint64_t hwnd = 0;
    std::int64_t callbackId = 0;
    bool accept = false;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<SetJSDialogConfirmCmdData> Decode(Payload payload);
    bool operator==(const SetJSDialogConfirmCmdData&) const = default;
};

/// +0 float32 volume (0.0 to 1.0; the receiver clamps).
struct SetVolumeLevelCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::SetVolumeLevel;
    float volume = 0.0F;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<SetVolumeLevelCmdData> Decode(Payload payload);
    bool operator==(const SetVolumeLevelCmdData&) const = default;
};

/// +0 uint64 window handle; +8 uint8 ignore cache (non-zero bypasses the cache).
struct ReloadBrowserCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::ReloadBrowser;
    std::uint64_t hwnd = 0;
    bool ignoreCache = false;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<ReloadBrowserCmdData> Decode(Payload payload);
    bool operator==(const ReloadBrowserCmdData&) const = default;
};

} // namespace Vantrel::Pelto
