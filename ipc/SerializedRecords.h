// The serialized host-link records: IME, window-message and cookie commands, and three events.
#pragma once

#include "ipc/BrowserCmdCode.h"
#include "ipc/SerializeCmdData.h"
#include "ipc/SharedTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::Pelto {

/// Code 10: uint64 window handle; uint32 window message; uint64 wParam; uint64 lParam. 28 bytes.
class WinMsgCmdData final : public SerializeCmdData {
public:
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::WinMsg;

    std::uint32_t Message() const { return message; }
    std::uint64_t WParam() const { return wParam; }
    std::uint64_t LParam() const { return lParam; }
    void SetMessage(std::uint32_t value) { Assign(message, value); }
    void SetWParam(std::uint64_t value) { Assign(wParam, value); }
    void SetLParam(std::uint64_t value) { Assign(lParam, value); }

private:
    std::size_t EncodedLength() const override;
    bool WriteFields(BinaryStreamBuf& out) const override;
    bool ReadFields(BinaryStreamBuf& in) override;

    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
};

/// Code 7: uint64 window handle; wide text; replacement range; int32 relative cursor position. L + 24 bytes.
class ImeCommitTextCmdData final : public SerializeCmdData {
public:
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::ImeCommitText;

    const std::u16string& Text() const { return text; }
    Range ReplacementRange() const { return replacementRange; }
    std::int32_t RelativeCursorPos() const { return relativeCursorPos; }
    void SetText(std::u16string value) { Assign(text, std::move(value)); }
    void SetReplacementRange(Range value) { Assign(replacementRange, value); }
    void SetRelativeCursorPos(std::int32_t value) { Assign(relativeCursorPos, value); }

private:
    std::size_t EncodedLength() const override;
    bool WriteFields(BinaryStreamBuf& out) const override;
    bool ReadFields(BinaryStreamBuf& in) override;

    std::u16string text;
    Range replacementRange;
    std::int32_t relativeCursorPos = 0;
};

/// Code 8: uint64 window handle; wide text; uint32 underline count n; n underlines of 20 bytes (int32 from,
/// int32 to, uint32 colour, uint32 background colour, int32 thick); replacement range; selection range.
/// L + 20n + 32 bytes.
class ImeSetCompositionCmdData final : public SerializeCmdData {
public:
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::ImeSetComposition;

    const std::u16string& Text() const { return text; }
    const std::vector<CompositionUnderline>& Underlines() const { return underlines; }
    Range ReplacementRange() const { return replacementRange; }
    Range SelectionRange() const { return selectionRange; }
    void SetText(std::u16string value) { Assign(text, std::move(value)); }
    void SetUnderlines(std::vector<CompositionUnderline> value) { Assign(underlines, std::move(value)); }
    void SetReplacementRange(Range value) { Assign(replacementRange, value); }
    void SetSelectionRange(Range value) { Assign(selectionRange, value); }

private:
    std::size_t EncodedLength() const override;
    bool WriteFields(BinaryStreamBuf& out) const override;
    bool ReadFields(BinaryStreamBuf& in) override;

    std::u16string text;
    std::vector<CompositionUnderline> underlines;
    Range replacementRange;
    Range selectionRange;
};

/// Code 9: uint64 window handle. 8 bytes.
class ImeCancelCompositionCmdData final : public SerializeCmdData {
public:
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::ImeCancelComposition;

private:
    std::size_t EncodedLength() const override;
    bool WriteFields(BinaryStreamBuf& out) const override;
    bool ReadFields(BinaryStreamBuf& in) override;
};

/// Code 35: uint64 window handle; uint8 keep selection (non-zero keeps it). 9 bytes.
class ImeFinishCompositionCmdData final : public SerializeCmdData {
public:
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::ImeFinishComposition;

    bool KeepSelection() const { return keepSelection; }
    void SetKeepSelection(bool value) { Assign(keepSelection, value); }

private:
    std::size_t EncodedLength() const override;
    bool WriteFields(BinaryStreamBuf& out) const override;
    bool ReadFields(BinaryStreamBuf& in) override;

    bool keepSelection = false;
};

/// Code 26: narrow texts URL, cookie name, value and path; no window handle. Sum of the byte counts + 16.
class SetCookieCmdData final : public SerializeCmdData {
public:
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::SetCookie;

    const std::string& Url() const { return url; }
    const std::string& Name() const { return name; }
    const std::string& Value() const { return value; }
    const std::string& Path() const { return path; }
    void SetUrl(std::string text) { Assign(url, std::move(text)); }
    void SetName(std::string text) { Assign(name, std::move(text)); }
    void SetValue(std::string text) { Assign(value, std::move(text)); }
    void SetPath(std::string text) { Assign(path, std::move(text)); }

private:
    std::size_t EncodedLength() const override;
    bool WriteFields(BinaryStreamBuf& out) const override;
    bool ReadFields(BinaryStreamBuf& in) override;

    std::string url;
    std::string name;
    std::string value;
    std::string path;
};

/// Code 27: narrow texts URL and cookie name; no window handle. Sum of the byte counts + 8.
class DeleteCookiesCmdData final : public SerializeCmdData {
public:
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::DeleteCookies;

    const std::string& Url() const { return url; }
    const std::string& Name() const { return name; }
    void SetUrl(std::string text) { Assign(url, std::move(text)); }
    void SetName(std::string text) { Assign(name, std::move(text)); }

private:
    std::size_t EncodedLength() const override;
    bool WriteFields(BinaryStreamBuf& out) const override;
    bool ReadFields(BinaryStreamBuf& in) override;

    std::string url;
    std::string name;
};

/// Code 18 (event): uint64 window handle; selected range; uint64 bounds count n; n rectangles of 16 bytes
/// (character bounds, in order). 16n + 24 bytes.
class ImeCompositionRangeChangedCallbackData final : public SerializeCmdData {
public:
    static constexpr CmdDataTable table = CmdDataTable::Event;
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnImeCompositionRangeChanged;

    Range SelectedRange() const { return selectedRange; }
    const std::vector<Rect>& CharacterBounds() const { return characterBounds; }
    void SetSelectedRange(Range value) { Assign(selectedRange, value); }
    void SetCharacterBounds(std::vector<Rect> value) { Assign(characterBounds, std::move(value)); }

private:
    std::size_t EncodedLength() const override;
    bool WriteFields(BinaryStreamBuf& out) const override;
    bool ReadFields(BinaryStreamBuf& in) override;

    Range selectedRange;
    std::vector<Rect> characterBounds;
};

/// Code 24 (event): uint64 window handle; int32 network error code; narrow error text; narrow failed URL.
/// Both byte counts + 20.
class OnLoadErrorEventData final : public SerializeCmdData {
public:
    static constexpr CmdDataTable table = CmdDataTable::Event;
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnLoadError;

    std::int32_t ErrorCode() const { return errorCode; }
    const std::string& ErrorText() const { return errorText; }
    const std::string& FailedUrl() const { return failedUrl; }
    void SetErrorCode(std::int32_t value) { Assign(errorCode, value); }
    void SetErrorText(std::string value) { Assign(errorText, std::move(value)); }
    void SetFailedUrl(std::string value) { Assign(failedUrl, std::move(value)); }

private:
    std::size_t EncodedLength() const override;
    bool WriteFields(BinaryStreamBuf& out) const override;
    bool ReadFields(BinaryStreamBuf& in) override;

    std::int32_t errorCode = 0;
    std::string errorText;
    std::string failedUrl;
};

/// Code 30 (event): uint64 window handle; int32 dialog type (0 alert, 1 confirm, 2 prompt); narrow message;
/// int64 dialog callback id (the host echoes it in SetJSDialogConfirmCmdData). Byte count + 24.
class OnJSDialogEventData final : public SerializeCmdData {
public:
    static constexpr CmdDataTable table = CmdDataTable::Event;
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnJSDialog;

    std::int32_t DialogType() const { return dialogType; }
    const std::string& Message() const { return message; }
    std::int64_t CallbackId() const { return callbackId; }
    void SetDialogType(std::int32_t value) { Assign(dialogType, value); }
    void SetMessage(std::string value) { Assign(message, std::move(value)); }
    void SetCallbackId(std::int64_t value) { Assign(callbackId, value); }

private:
    std::size_t EncodedLength() const override;
    bool WriteFields(BinaryStreamBuf& out) const override;
    bool ReadFields(BinaryStreamBuf& in) override;

    std::int32_t dialogType = 0;
    std::string message;
    std::int64_t callbackId = 0;
};

} // namespace Vantrel::Pelto
