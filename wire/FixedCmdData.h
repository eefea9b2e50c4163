// Fixed command records: what the host sends for the commands that are not serialized.
//
// Each record is a plain value whose `layout` places its fields (docs/protocol.md, "Fixed commands").
// Encode (host side) writes the fields at their offsets, reserved bytes zero; Decode (pelto side) fails when
// the payload is shorter than the layout's minimum. A text is read up to its first NUL; a text whose NUL is
// missing is taken up to the end of the payload, never past it.
#pragma once

#include "wire/BrowserCmdCode.h"
#include "wire/IPCCmdDataHeader.h"
#include "wire/SharedTypes.h"
#include "wire/WireLayout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::Pelto {

/// CreateBrowser command.
struct CreateBrowserCmdData {
    // The code names the command this record carries; the same numbering serves events too.
    static constexpr BrowserCmdCode code = BrowserCmdCode::CreateBrowser;
    std::int32_t requestId = 0;
    DxAdapterInfo adapter;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string url;

    // Bytes 4 to 7 are reserved so the adapter block starts at 8; with width at 40, the adapter
    // has 32 bytes, and the URL text runs from 48 onward.
    static constexpr FixedLayout layout{
        "CreateBrowserCmdData",
        At(0, &CreateBrowserCmdData::requestId, "request id"),
        ReservedAt(4, 4),
        At(8, &CreateBrowserCmdData::adapter),
        At(40, &CreateBrowserCmdData::width, "width"),
        At(44, &CreateBrowserCmdData::height, "height"),
        TextAt(48, &CreateBrowserCmdData::url, "URL"),
    };

    // The encoded size is asked of the layout for this value, because it depends on the length of
    // the URL.
    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, layout.EncodedSize(*this)); }
    // Empty when the payload is too short for the layout; otherwise a record holding the decoded
    // fields.
    static std::optional<CreateBrowserCmdData> Decode(Payload payload) {
        return DecodeFixed<CreateBrowserCmdData>(payload);
    }
    // The defaulted equality compares every member, so an Encode followed by Decode can be checked
    // against the original.
    bool operator==(const CreateBrowserCmdData&) const = default;
};

/// StopBrowser command.
struct StopBrowserCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::StopBrowser;
    // The handle travels as a 64-bit value whatever the machine's pointer width.
    std::uint64_t hwnd = 0;

    static constexpr FixedLayout layout{
        "StopBrowserCmdData",
        At(0, &StopBrowserCmdData::hwnd, "window handle"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, layout.EncodedSize(*this)); }
    static std::optional<StopBrowserCmdData> Decode(Payload payload) {
        return DecodeFixed<StopBrowserCmdData>(payload);
    }
    bool operator==(const StopBrowserCmdData&) const = default;
};

/// ExecuteJavaScript command.
struct ExecuteJavaScriptCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::ExecuteJavaScript;
    std::uint64_t hwnd = 0;
    std::int32_t requestId = 0;
    std::string script;

    // The script starts at 12, straight after the four-byte request id, with no padding.
    static constexpr FixedLayout layout{
        "ExecuteJavaScriptCmdData",
        At(0, &ExecuteJavaScriptCmdData::hwnd, "window handle"),
        At(8, &ExecuteJavaScriptCmdData::requestId, "request id"),
        TextAt(12, &ExecuteJavaScriptCmdData::script, "script"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, layout.EncodedSize(*this)); }
    static std::optional<ExecuteJavaScriptCmdData> Decode(Payload payload) {
        return DecodeFixed<ExecuteJavaScriptCmdData>(payload);
    }
    bool operator==(const ExecuteJavaScriptCmdData&) const = default;
};

/// ResizeBrowser command. Size first, unlike the other records.
struct ResizeBrowserCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::ResizeBrowser;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t hwnd = 0;

    // Width and height come first here, so the handle is at 8 rather than 0 as in the other
    // handle-carrying commands; reading every command's handle from 0 would get this one wrong.
    static constexpr FixedLayout layout{
        "ResizeBrowserCmdData",
        At(0, &ResizeBrowserCmdData::width, "width"),
        At(4, &ResizeBrowserCmdData::height, "height"),
        At(8, &ResizeBrowserCmdData::hwnd, "window handle"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, layout.EncodedSize(*this)); }
    static std::optional<ResizeBrowserCmdData> Decode(Payload payload) {
        return DecodeFixed<ResizeBrowserCmdData>(payload);
    }
    bool operator==(const ResizeBrowserCmdData&) const = default;
};

/// LoadUrl command.
struct LoadUrlCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::LoadUrl;
    std::uint64_t hwnd = 0;
    std::string url;

    // The URL runs from offset 8 onward, after the eight-byte handle.
    static constexpr FixedLayout layout{
        "LoadUrlCmdData",
        At(0, &LoadUrlCmdData::hwnd, "window handle"),
        TextAt(8, &LoadUrlCmdData::url, "URL"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, layout.EncodedSize(*this)); }
    static std::optional<LoadUrlCmdData> Decode(Payload payload) {
        return DecodeFixed<LoadUrlCmdData>(payload);
    }
    bool operator==(const LoadUrlCmdData&) const = default;
};

/// SetAudioMute command; a non-zero flag mutes.
struct SetAudioMuteCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::SetAudioMute;
    std::uint64_t hwnd = 0;
    bool mute = false;

    // The flag is a single byte at 8; LoadLE reads any non-zero byte as true, so a byte of 2
    // decodes as mute.
    static constexpr FixedLayout layout{
        "SetAudioMuteCmdData",
        At(0, &SetAudioMuteCmdData::hwnd, "window handle"),
        At(8, &SetAudioMuteCmdData::mute, "mute"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, layout.EncodedSize(*this)); }
    static std::optional<SetAudioMuteCmdData> Decode(Payload payload) {
        return DecodeFixed<SetAudioMuteCmdData>(payload);
    }
    bool operator==(const SetAudioMuteCmdData&) const = default;
};

/// SetAuthenticationToken command.
struct SetAuthenticationTokenCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::SetAuthenticationToken;
    std::string token;

    // Eight reserved bytes put the token at offset 8, the same place as the URL in LoadUrl.
    static constexpr FixedLayout layout{
        "SetAuthenticationTokenCmdData",
        ReservedAt(0, 8),
        TextAt(8, &SetAuthenticationTokenCmdData::token, "token"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, layout.EncodedSize(*this)); }
    static std::optional<SetAuthenticationTokenCmdData> Decode(Payload payload) {
        return DecodeFixed<SetAuthenticationTokenCmdData>(payload);
    }
    bool operator==(const SetAuthenticationTokenCmdData&) const = default;
};

/// SetJSDialogConfirm command. The callback id is the one OnJSDialogEventData carried.
struct SetJSDialogConfirmCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::SetJSDialogConfirm;
    std::uint64_t hwnd = 0;
    std::int64_t callbackId = 0;
    bool accept = false;

    // The accept flag is one byte at 16, after the eight-byte callback id at 8.
    static constexpr FixedLayout layout{
        "SetJSDialogConfirmCmdData",
        At(0, &SetJSDialogConfirmCmdData::hwnd, "window handle"),
        At(8, &SetJSDialogConfirmCmdData::callbackId, "dialog callback id"),
        At(16, &SetJSDialogConfirmCmdData::accept, "accept"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, layout.EncodedSize(*this)); }
    static std::optional<SetJSDialogConfirmCmdData> Decode(Payload payload) {
        return DecodeFixed<SetJSDialogConfirmCmdData>(payload);
    }
    bool operator==(const SetJSDialogConfirmCmdData&) const = default;
};

/// SetVolumeLevel command. The volume runs from 0.0 to 1.0; the receiver clamps.
struct SetVolumeLevelCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::SetVolumeLevel;
    float volume = 0.0F;

    // The volume travels as the float's IEEE-754 bit pattern in four little-endian bytes at offset
    // 0.
    static constexpr FixedLayout layout{
        "SetVolumeLevelCmdData",
        At(0, &SetVolumeLevelCmdData::volume, "volume"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, layout.EncodedSize(*this)); }
    static std::optional<SetVolumeLevelCmdData> Decode(Payload payload) {
        return DecodeFixed<SetVolumeLevelCmdData>(payload);
    }
    bool operator==(const SetVolumeLevelCmdData&) const = default;
};

/// ReloadBrowser command; a non-zero flag bypasses the cache.
struct ReloadBrowserCmdData {
    static constexpr BrowserCmdCode code = BrowserCmdCode::ReloadBrowser;
    std::uint64_t hwnd = 0;
    bool ignoreCache = false;

    // The ignore-cache flag is one byte at 8, read as true for any non-zero byte.
    static constexpr FixedLayout layout{
        "ReloadBrowserCmdData",
        At(0, &ReloadBrowserCmdData::hwnd, "window handle"),
        At(8, &ReloadBrowserCmdData::ignoreCache, "ignore cache"),
    };

    std::vector<std::uint8_t> Encode() const { return EncodeFixed(*this, layout.EncodedSize(*this)); }
    static std::optional<ReloadBrowserCmdData> Decode(Payload payload) {
        return DecodeFixed<ReloadBrowserCmdData>(payload);
    }
    // As in the other records, equality covers every field.
    bool operator==(const ReloadBrowserCmdData&) const = default;
};

} // namespace Vantrel::Pelto
