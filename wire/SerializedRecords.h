// The serialized host-link records: IME, window-message and cookie commands, and three events. Each record
// lists its fields in wire order in `fields` (docs/protocol.md, "Serialized records").
#pragma once

#include "wire/BrowserCmdCode.h"
#include "wire/SerializeCmdData.h"
#include "wire/SharedTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::Pelto {

/// Code 10: a window message for the page.
class WinMsgCmdData final : public SerializedRecord<WinMsgCmdData> {
public:
    // The table and code pair names the record kind, and the table gives the direction: a command
    // comes from the host.
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::WinMsg;

    // The getters return the stored fields, which after a successful Deserialize hold the decoded
    // values.
    std::uint32_t Message() const { return message; }
    std::uint64_t WParam() const { return wParam; }
    std::uint64_t LParam() const { return lParam; }
    // Each setter goes through Assign, which marks the record dirty only when the value differs.
    // Setting the same message twice keeps the encoding cached by Serialize.
    void SetMessage(std::uint32_t value) { Assign(message, value); }
    void SetWParam(std::uint64_t value) { Assign(wParam, value); }
    void SetLParam(std::uint64_t value) { Assign(lParam, value); }

private:
    // The wire order comes from the fields entries below (hwnd, message, wParam, lParam), not from
    // the order of these members. Reordering the entries changes the encoding, but moving these
    // declarations does not.
    std::uint32_t message = 0;
    // wParam and lParam are held as 64-bit values whatever the sender's pointer width.
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;

public:
    /// The fields in wire order.
    static constexpr FieldSequence fields{
        "WinMsgCmdData",
        Item(&WinMsgCmdData::hwnd, "window handle"),
        Item(&WinMsgCmdData::message, "window message"),
        Item(&WinMsgCmdData::wParam, "wParam"),
        Item(&WinMsgCmdData::lParam, "lParam"),
    };
};

/// Code 7: commits IME text.
class ImeCommitTextCmdData final : public SerializedRecord<ImeCommitTextCmdData> {
public:
    // The window handle comes from the base. It stays NoWindowHandle until SetHwnd is called and
    // is encoded even then.
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::ImeCommitText;

    // The returned reference stays valid for the record's life but shows any later SetText or
    // Deserialize.
    const std::u16string& Text() const { return text; }
    Range ReplacementRange() const { return replacementRange; }
    std::int32_t RelativeCursorPos() const { return relativeCursorPos; }
    // Takes the text by value so a caller can move a string in. Assign compares it with the stored
    // text first, so an unchanged text costs a comparison but no re-encoding.
    void SetText(std::u16string value) { Assign(text, std::move(value)); }
    void SetReplacementRange(Range value) { Assign(replacementRange, value); }
    void SetRelativeCursorPos(std::int32_t value) { Assign(relativeCursorPos, value); }

private:
    // UTF-16 text, written through WideText rather than Item, so it travels as a count followed by
    // its code units.
    std::u16string text;
    Range replacementRange;
    std::int32_t relativeCursorPos = 0;

public:
    /// The fields in wire order.
    static constexpr FieldSequence fields{
        "ImeCommitTextCmdData",
        Item(&ImeCommitTextCmdData::hwnd, "window handle"),
        WideText(&ImeCommitTextCmdData::text),
        Item(&ImeCommitTextCmdData::replacementRange, "replacement range"),
        Item(&ImeCommitTextCmdData::relativeCursorPos, "relative cursor position"),
    };
};

/// Code 8: sets the IME composition.
class ImeSetCompositionCmdData final : public SerializedRecord<ImeSetCompositionCmdData> {
public:
    // Command table, code ImeSetComposition. The encoding is hwnd, text, underlines, then the two
    // ranges.
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::ImeSetComposition;

    const std::u16string& Text() const { return text; }
    const std::vector<CompositionUnderline>& Underlines() const { return underlines; }
    Range ReplacementRange() const { return replacementRange; }
    Range SelectionRange() const { return selectionRange; }
    // Replacing the text alone leaves the underlines as they were; their ranges are not checked
    // against the new text length.
    void SetText(std::u16string value) { Assign(text, std::move(value)); }
    // Replaces the whole list. Assign compares it element by element with CompositionUnderline's
    // defaulted ==, so an equal list keeps the cached encoding.
    void SetUnderlines(std::vector<CompositionUnderline> value) { Assign(underlines, std::move(value)); }
    void SetReplacementRange(Range value) { Assign(replacementRange, value); }
    void SetSelectionRange(Range value) { Assign(selectionRange, value); }

private:
    std::u16string text;
    // Fields declares this list as List<std::uint32_t>, while the character bounds further down
    // use List<std::uint64_t>. The two lists need not share one wire form.
    std::vector<CompositionUnderline> underlines;
    Range replacementRange;
    Range selectionRange;

public:
    /// The fields in wire order.
    static constexpr FieldSequence fields{
        "ImeSetCompositionCmdData",
        Item(&ImeSetCompositionCmdData::hwnd, "window handle"),
        WideText(&ImeSetCompositionCmdData::text),
        List<std::uint32_t>(&ImeSetCompositionCmdData::underlines, "underline"),
        Item(&ImeSetCompositionCmdData::replacementRange, "replacement range"),
        Item(&ImeSetCompositionCmdData::selectionRange, "selection range"),
    };
};

/// Code 9: cancels the IME composition.
class ImeCancelCompositionCmdData final : public SerializedRecord<ImeCancelCompositionCmdData> {
public:
    // Only the inherited window handle is encoded, so the encoding is the handle alone and SetHwnd
    // is the only setter.
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::ImeCancelComposition;
    /// The fields in wire order.
    static constexpr FieldSequence fields{
        "ImeCancelCompositionCmdData",
        Item(&ImeCancelCompositionCmdData::hwnd, "window handle"),
    };
};

/// Code 35: finishes the IME composition; a non-zero flag keeps the selection.
class ImeFinishCompositionCmdData final : public SerializedRecord<ImeFinishCompositionCmdData> {
public:
    // Command table, code ImeFinishComposition, encoded as hwnd then the flag.
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::ImeFinishComposition;

    bool KeepSelection() const { return keepSelection; }
    void SetKeepSelection(bool value) { Assign(keepSelection, value); }

private:
    // The flag's width on the wire, and how a non-zero byte decodes, are decided by Item, not by
    // this class.
    bool keepSelection = false;

public:
    /// The fields in wire order.
    static constexpr FieldSequence fields{
        "ImeFinishCompositionCmdData",
        Item(&ImeFinishCompositionCmdData::hwnd, "window handle"),
        Item(&ImeFinishCompositionCmdData::keepSelection, "keep selection"),
    };
};

/// Code 26: sets a cookie; no window handle.
class SetCookieCmdData final : public SerializedRecord<SetCookieCmdData> {
public:
    // Fields has no hwnd entry. SetHwnd still stores the value and marks the record dirty, yet the
    // next Serialize produces the same bytes.
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::SetCookie;

    const std::string& Url() const { return url; }
    const std::string& Name() const { return name; }
    const std::string& Value() const { return value; }
    const std::string& Path() const { return path; }
    // The parameters are named text because value is a member of this class.
    void SetUrl(std::string text) { Assign(url, std::move(text)); }
    void SetName(std::string text) { Assign(name, std::move(text)); }
    void SetValue(std::string text) { Assign(value, std::move(text)); }
    void SetPath(std::string text) { Assign(path, std::move(text)); }

private:
    // All four strings are narrow text, written in the order url, name, value, path. An empty
    // string still puts its count on the wire.
    std::string url;
    std::string name;
    std::string value;
    std::string path;

public:
    /// The fields in wire order.
    static constexpr FieldSequence fields{
        "SetCookieCmdData",
        NarrowText(&SetCookieCmdData::url, "URL"),
        NarrowText(&SetCookieCmdData::name, "name"),
        NarrowText(&SetCookieCmdData::value, "value"),
        NarrowText(&SetCookieCmdData::path, "path"),
    };
};

/// Code 27: deletes cookies; no window handle.
class DeleteCookiesCmdData final : public SerializedRecord<DeleteCookiesCmdData> {
public:
    // Like SetCookieCmdData, this record has no window handle in its encoding, only url then name.
    static constexpr CmdDataTable table = CmdDataTable::Command;
    static constexpr BrowserCmdCode code = BrowserCmdCode::DeleteCookies;

    const std::string& Url() const { return url; }
    const std::string& Name() const { return name; }
    void SetUrl(std::string text) { Assign(url, std::move(text)); }
    void SetName(std::string text) { Assign(name, std::move(text)); }

private:
    // Both strings start empty, and an empty string is still encoded as a zero count.
    std::string url;
    std::string name;

public:
    /// The fields in wire order.
    static constexpr FieldSequence fields{
        "DeleteCookiesCmdData",
        NarrowText(&DeleteCookiesCmdData::url, "URL"),
        NarrowText(&DeleteCookiesCmdData::name, "name"),
    };
};

/// Code 18 (event): the composition range changed; the character bounds in order.
class ImeCompositionRangeChangedCallbackData final
    : public SerializedRecord<ImeCompositionRangeChangedCallbackData> {
public:
    // Event table: pelto sends this record to the host.
    static constexpr CmdDataTable table = CmdDataTable::Event;
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnImeCompositionRangeChanged;

    Range SelectedRange() const { return selectedRange; }
    // The bounds keep the order they were given, one Rect per character.
    const std::vector<Rect>& CharacterBounds() const { return characterBounds; }
    void SetSelectedRange(Range value) { Assign(selectedRange, value); }
    // Replaces all bounds at once. An equal vector compared through Rect's defaulted == leaves the
    // cached encoding in place.
    void SetCharacterBounds(std::vector<Rect> value) { Assign(characterBounds, std::move(value)); }

private:
    Range selectedRange;
    // Each Rect encodes through its FixedLayout as four int32 values at offsets 0, 4, 8 and 12. An
    // empty vector writes only the count.
    std::vector<Rect> characterBounds;

public:
    /// The fields in wire order.
    static constexpr FieldSequence fields{
        "ImeCompositionRangeChangedCallbackData",
        Item(&ImeCompositionRangeChangedCallbackData::hwnd, "window handle"),
        Item(&ImeCompositionRangeChangedCallbackData::selectedRange, "selected range"),
        List<std::uint64_t>(&ImeCompositionRangeChangedCallbackData::characterBounds, "bounds"),
    };
};

/// Code 24 (event): a load failed.
class OnLoadErrorEventData final : public SerializedRecord<OnLoadErrorEventData> {
public:
    // Event table, code OnLoadError. The encoding is hwnd, errorCode, errorText, failedUrl.
    static constexpr CmdDataTable table = CmdDataTable::Event;
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnLoadError;

    std::int32_t ErrorCode() const { return errorCode; }
    const std::string& ErrorText() const { return errorText; }
    const std::string& FailedUrl() const { return failedUrl; }
    // The code is stored as given; nothing here checks its range or sign.
    void SetErrorCode(std::int32_t value) { Assign(errorCode, value); }
    void SetErrorText(std::string value) { Assign(errorText, std::move(value)); }
    void SetFailedUrl(std::string value) { Assign(failedUrl, std::move(value)); }

private:
    std::int32_t errorCode = 0;
    // Both texts may be empty; each still encodes its count.
    std::string errorText;
    std::string failedUrl;

public:
    /// The fields in wire order.
    static constexpr FieldSequence fields{
        "OnLoadErrorEventData",
        Item(&OnLoadErrorEventData::hwnd, "window handle"),
        Item(&OnLoadErrorEventData::errorCode, "network error code"),
        NarrowText(&OnLoadErrorEventData::errorText, "error text"),
        NarrowText(&OnLoadErrorEventData::failedUrl, "failed URL"),
    };
};

/// Code 30 (event): a page opened a dialog. Dialog type 0 alert, 1 confirm, 2 prompt; the host echoes the
/// callback id in SetJSDialogConfirmCmdData.
class OnJSDialogEventData final : public SerializedRecord<OnJSDialogEventData> {
public:
    // Event table, code OnJSDialog. The encoding is hwnd, dialogType, message, callbackId.
    static constexpr CmdDataTable table = CmdDataTable::Event;
    static constexpr BrowserCmdCode code = BrowserCmdCode::OnJSDialog;

    std::int32_t DialogType() const { return dialogType; }
    const std::string& Message() const { return message; }
    // The host sends this id back in SetJSDialogConfirmCmdData, so it must reach the host as the
    // full signed 64-bit value.
    std::int64_t CallbackId() const { return callbackId; }
    // Accepts any int32. Only 0, 1 and 2 are described for the dialog type, and nothing here
    // rejects other values.
    void SetDialogType(std::int32_t value) { Assign(dialogType, value); }
    void SetMessage(std::string value) { Assign(message, std::move(value)); }
    void SetCallbackId(std::int64_t value) { Assign(callbackId, value); }

private:
    std::int32_t dialogType = 0;
    std::string message;
    // Zero is the default and is encoded like any other id; nothing here reserves it.
    std::int64_t callbackId = 0;

public:
    /// The fields in wire order.
    static constexpr FieldSequence fields{
        "OnJSDialogEventData",
        Item(&OnJSDialogEventData::hwnd, "window handle"),
        Item(&OnJSDialogEventData::dialogType, "dialog type"),
        NarrowText(&OnJSDialogEventData::message, "message"),
        Item(&OnJSDialogEventData::callbackId, "dialog callback id"),
    };
};

} // namespace Vantrel::Pelto
