/*
 * Encodes and decodes the payloads of the host-link command and event records declared in
 * SerializedRecords.h. For each record, EncodedLength gives the byte count, WriteFields writes the
 * fields in a fixed order and ReadFields reads them back in that same order, so the three must
 * agree field by field. Window handles travel as 64-bit values and texts go through the stream's
 * wide and narrow text helpers. Lists travel as a count followed by fixed-size items, read by
 * ReadItems and written by WriteItems. Ranges and rectangles use the ReadField and WriteField
 * overloads from WireFields, and the underline overloads are defined here.
 */
#include "ipc/SerializedRecords.h"

#include "ipc/WireFields.h"

#include <utility>

namespace Vantrel::Pelto {

namespace {

// Window handles take 8 bytes on the wire, and each reader reads them into a uint64 before
// assigning hwnd.
constexpr std::size_t HandleSize = sizeof(std::uint64_t);
// Two int32 range ends, a uint32 colour, a uint32 background colour and an int32 thick: 8 + 4 + 4
// + 4 = 20 bytes.
constexpr std::size_t UnderlineSize = 20;

bool ReadField(BinaryStreamBuf& in, CompositionUnderline& underline) {
    CompositionUnderline read;
    // One check covers the whole underline, so the reads below need no checks of their own and a
    // short buffer leaves `underline` untouched.
    if (in.Remaining() < UnderlineSize) {
        return false;
    }
    ReadField(in, read.range);
    in.Read(read.color);
    in.Read(read.backgroundColor);
    in.Read(read.thick);
    underline = read;
    return true;
}

bool WriteField(BinaryStreamBuf& out, const CompositionUnderline& underline) {
    // Checking all 20 bytes first means a short buffer fails before any part of the underline is
    // written.
    return out.Remaining() >= UnderlineSize && WriteField(out, underline.range) &&
           out.Write(underline.color) && out.Write(underline.backgroundColor) && out.Write(underline.thick);
}

// A list's count is checked against the bytes present before anything is allocated for it.
template <typename Item>
bool ReadItems(BinaryStreamBuf& in, std::uint64_t count, std::size_t itemSize, std::vector<Item>& items) {
    // Dividing instead of multiplying keeps a huge count from overflowing count * itemSize. For
    // example, 100 bytes left with 20-byte items admit at most 5, so a count of 6 fails before the
    // vector is sized.
    if (count > in.Remaining() / itemSize) {
        return false;
    }
    // The check above leaves enough bytes for every item, and the vector replaces `items` only
    // after all of them are read.
    std::vector<Item> read(static_cast<std::size_t>(count));
    for (Item& item : read) {
        ReadField(in, item);
    }
    items = std::move(read);
    return true;
}

// Writes the items back to back with no count; the caller writes the count first, in the width its
// reader expects.
template <typename Item> bool WriteItems(BinaryStreamBuf& out, const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (!WriteField(out, item)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Each ReadFields reads into locals and stores them only when the whole record was present.

std::size_t WinMsgCmdData::EncodedLength() const {
    // An 8-byte handle, a uint32 message, a uint64 wParam and a uint64 lParam: 8 + 4 + 8 + 8 = 28
    // bytes, in WriteFields' order.
    return HandleSize + 4 + 8 + 8;
}

bool WinMsgCmdData::WriteFields(BinaryStreamBuf& out) const {
    return out.Write(hwnd) && out.Write(message) && out.Write(wParam) && out.Write(lParam);
}

bool WinMsgCmdData::ReadFields(BinaryStreamBuf& in) {
    std::uint64_t handle = 0;
    std::uint32_t readMessage = 0;
    std::uint64_t readWParam = 0;
    std::uint64_t readLParam = 0;
    if (!(in.Read(handle) && in.Read(readMessage) && in.Read(readWParam) && in.Read(readLParam))) {
        return false;
    }
    hwnd = handle;
    message = readMessage;
    wParam = readWParam;
    lParam = readLParam;
    return true;
}

std::size_t ImeCommitTextCmdData::EncodedLength() const {
    // Sums the same four fields WriteFields writes; the text's share comes from WideTextSize, so
    // it has to agree with how WriteWideText encodes that text.
    return HandleSize + WideTextSize(text) + RangeSize + 4;
}

bool ImeCommitTextCmdData::WriteFields(BinaryStreamBuf& out) const {
    return out.Write(hwnd) && out.WriteWideText(text) && WriteField(out, replacementRange) &&
           out.Write(relativeCursorPos);
}

bool ImeCommitTextCmdData::ReadFields(BinaryStreamBuf& in) {
    std::uint64_t handle = 0;
    std::u16string readText;
    Range readRange;
    std::int32_t readCursor = 0;
    if (!(in.Read(handle) && in.ReadWideText(readText) && ReadField(in, readRange) && in.Read(readCursor))) {
        return false;
    }
    hwnd = handle;
    text = std::move(readText);
    replacementRange = readRange;
    relativeCursorPos = readCursor;
    return true;
}

std::size_t ImeSetCompositionCmdData::EncodedLength() const {
    // The 4 is the uint32 underline count and each underline adds 20 bytes, so 3 underlines add
    // 60; two ranges follow them.
    return HandleSize + WideTextSize(text) + 4 + UnderlineSize * underlines.size() + 2 * RangeSize;
}

bool ImeSetCompositionCmdData::WriteFields(BinaryStreamBuf& out) const {
    // The underline count goes out as uint32, matching the uint32 `count` that ReadFields reads
    // before the items.
    return out.Write(hwnd) && out.WriteWideText(text) &&
           out.Write(static_cast<std::uint32_t>(underlines.size())) && WriteItems(out, underlines) &&
           WriteField(out, replacementRange) && WriteField(out, selectionRange);
}

bool ImeSetCompositionCmdData::ReadFields(BinaryStreamBuf& in) {
    std::uint64_t handle = 0;
    std::u16string readText;
    std::uint32_t count = 0;
    std::vector<CompositionUnderline> readUnderlines;
    Range readReplacement;
    Range readSelection;
    // The count read here bounds the underline list, and ReadItems refuses it when fewer than 20
    // bytes per underline remain.
    if (!(in.Read(handle) && in.ReadWideText(readText) && in.Read(count) &&
          ReadItems(in, count, UnderlineSize, readUnderlines) && ReadField(in, readReplacement) &&
          ReadField(in, readSelection))) {
        return false;
    }
    hwnd = handle;
    text = std::move(readText);
    underlines = std::move(readUnderlines);
    replacementRange = readReplacement;
    selectionRange = readSelection;
    return true;
}

std::size_t ImeCancelCompositionCmdData::EncodedLength() const {
    return HandleSize;
}

bool ImeCancelCompositionCmdData::WriteFields(BinaryStreamBuf& out) const {
    return out.Write(hwnd);
}

bool ImeCancelCompositionCmdData::ReadFields(BinaryStreamBuf& in) {
    // The handle is this record's only field, so it is read straight into hwnd.
    return in.Read(hwnd);
}

std::size_t ImeFinishCompositionCmdData::EncodedLength() const {
    // The bool keepSelection takes one byte after the 8-byte handle, 9 bytes in all.
    return HandleSize + 1;
}

bool ImeFinishCompositionCmdData::WriteFields(BinaryStreamBuf& out) const {
    return out.Write(hwnd) && out.Write(keepSelection);
}

bool ImeFinishCompositionCmdData::ReadFields(BinaryStreamBuf& in) {
    std::uint64_t handle = 0;
    bool keep = false;
    if (!(in.Read(handle) && in.Read(keep))) {
        return false;
    }
    hwnd = handle;
    keepSelection = keep;
    return true;
}

std::size_t SetCookieCmdData::EncodedLength() const {
    // There is no window handle here: the record is only the four narrow texts, each sized by
    // NarrowTextSize.
    return NarrowTextSize(url) + NarrowTextSize(name) + NarrowTextSize(value) + NarrowTextSize(path);
}

bool SetCookieCmdData::WriteFields(BinaryStreamBuf& out) const {
    return out.WriteNarrowText(url) && out.WriteNarrowText(name) && out.WriteNarrowText(value) &&
           out.WriteNarrowText(path);
}

bool SetCookieCmdData::ReadFields(BinaryStreamBuf& in) {
    std::string readUrl;
    std::string readName;
    std::string readValue;
    std::string readPath;
    if (!(in.ReadNarrowText(readUrl) && in.ReadNarrowText(readName) && in.ReadNarrowText(readValue) &&
          in.ReadNarrowText(readPath))) {
        return false;
    }
    url = std::move(readUrl);
    name = std::move(readName);
    value = std::move(readValue);
    path = std::move(readPath);
    return true;
}

std::size_t DeleteCookiesCmdData::EncodedLength() const {
    return NarrowTextSize(url) + NarrowTextSize(name);
}

bool DeleteCookiesCmdData::WriteFields(BinaryStreamBuf& out) const {
    return out.WriteNarrowText(url) && out.WriteNarrowText(name);
}

bool DeleteCookiesCmdData::ReadFields(BinaryStreamBuf& in) {
    std::string readUrl;
    std::string readName;
    if (!(in.ReadNarrowText(readUrl) && in.ReadNarrowText(readName))) {
        return false;
    }
    url = std::move(readUrl);
    name = std::move(readName);
    return true;
}

std::size_t ImeCompositionRangeChangedCallbackData::EncodedLength() const {
    // The 8 is the uint64 bounds count, and each rectangle adds RectSize.
    return HandleSize + RangeSize + 8 + RectSize * characterBounds.size();
}

bool ImeCompositionRangeChangedCallbackData::WriteFields(BinaryStreamBuf& out) const {
    // Unlike the underline list, the bounds count goes out as uint64, and ReadFields reads a
    // uint64 to match.
    return out.Write(hwnd) && WriteField(out, selectedRange) &&
           out.Write(static_cast<std::uint64_t>(characterBounds.size())) && WriteItems(out, characterBounds);
}

bool ImeCompositionRangeChangedCallbackData::ReadFields(BinaryStreamBuf& in) {
    std::uint64_t handle = 0;
    Range readRange;
    std::uint64_t count = 0;
    std::vector<Rect> readBounds;
    if (!(in.Read(handle) && ReadField(in, readRange) && in.Read(count) &&
          ReadItems(in, count, RectSize, readBounds))) {
        return false;
    }
    hwnd = handle;
    selectedRange = readRange;
    characterBounds = std::move(readBounds);
    return true;
}

std::size_t OnLoadErrorEventData::EncodedLength() const {
    // The handle, the int32 error code and then the two narrow texts, in the order WriteFields
    // uses.
    return HandleSize + 4 + NarrowTextSize(errorText) + NarrowTextSize(failedUrl);
}

bool OnLoadErrorEventData::WriteFields(BinaryStreamBuf& out) const {
    return out.Write(hwnd) && out.Write(errorCode) && out.WriteNarrowText(errorText) &&
           out.WriteNarrowText(failedUrl);
}

bool OnLoadErrorEventData::ReadFields(BinaryStreamBuf& in) {
    std::uint64_t handle = 0;
    std::int32_t readCode = 0;
    std::string readText;
    std::string readUrl;
    if (!(in.Read(handle) && in.Read(readCode) && in.ReadNarrowText(readText) &&
          in.ReadNarrowText(readUrl))) {
        return false;
    }
    hwnd = handle;
    errorCode = readCode;
    errorText = std::move(readText);
    failedUrl = std::move(readUrl);
    return true;
}

std::size_t OnJSDialogEventData::EncodedLength() const {
    // The trailing 8 is the int64 callbackId that follows the message text.
    return HandleSize + 4 + NarrowTextSize(message) + 8;
}

bool OnJSDialogEventData::WriteFields(BinaryStreamBuf& out) const {
    return out.Write(hwnd) && out.Write(dialogType) && out.WriteNarrowText(message) && out.Write(callbackId);
}

bool OnJSDialogEventData::ReadFields(BinaryStreamBuf& in) {
    std::uint64_t handle = 0;
    std::int32_t readType = 0;
    std::string readMessage;
    std::int64_t readCallback = 0;
    if (!(in.Read(handle) && in.Read(readType) && in.ReadNarrowText(readMessage) && in.Read(readCallback))) {
        return false;
    }
    hwnd = handle;
    dialogType = readType;
    message = std::move(readMessage);
    callbackId = readCallback;
    return true;
}

} // namespace Vantrel::Pelto
