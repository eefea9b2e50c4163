/*
 * Builds and parses the fixed event records declared in the header. Each Encode starts from a
 * zeroed FixedEventSize buffer, puts the numbers at their offsets with WriteAt and each text at a
 * Seek position with WriteTextField, so every untouched byte stays zero. Each Decode chains its
 * reads with &&, so the first failed ReadAt, Seek or ReadTextField stops the chain and yields
 * nullopt instead of a half-filled record. PreloadBrowserDoneEventData is the exception: its
 * payload carries only its presence, not any field.
 */
#include "ipc/FixedEventData.h"

#include "ipc/BinaryStreamBuf.h"
#include "ipc/WireFields.h"

namespace Vantrel::Pelto {

namespace {

// Every fixed event has the same size; the bytes no field covers stay zero.
std::vector<std::uint8_t> ZeroEvent() {
    // A value-initialized vector, so all 4104 bytes start as zero and padding or unused tails
    // never carry stale memory.
    return std::vector<std::uint8_t>(FixedEventSize);
}

} // namespace

std::vector<std::uint8_t> OnBeforeCloseEventData::Encode() const {
    // Only the first 8 bytes get written; bytes 8 to 4103 go out as zero.
    auto bytes = ZeroEvent();
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    return bytes;
}

std::optional<OnBeforeCloseEventData> OnBeforeCloseEventData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    OnBeforeCloseEventData record;
    if (!in.ReadAt(0, record.hwnd)) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> OnBeforePopupEventData::Encode() const {
    auto bytes = ZeroEvent();
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.WriteAt(8, targetDisposition);
    out.WriteAt(12, x);
    out.WriteAt(16, y);
    out.WriteAt(20, width);
    out.WriteAt(24, height);
    // The text is written at the stream's current position, so the Seek places it at 28; the field
    // then spans 28 to 2075 and the rest of the event stays zero.
    out.Seek(28);
    out.WriteTextField(TextFieldSize, targetUrl);
    return bytes;
}

std::optional<OnBeforePopupEventData> OnBeforePopupEventData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    OnBeforePopupEventData record;
    // The reads run in offset order and stop at the first failure, so a payload too short for any
    // field discards the whole record.
    if (!(in.ReadAt(0, record.hwnd) && in.ReadAt(8, record.targetDisposition) && in.ReadAt(12, record.x) &&
          in.ReadAt(16, record.y) && in.ReadAt(20, record.width) && in.ReadAt(24, record.height) &&
          in.Seek(28) && in.ReadTextField(TextFieldSize, record.targetUrl))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> JSObjectCallbackEventData::Encode() const {
    auto bytes = ZeroEvent();
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.Seek(8);
    out.WriteTextField(TextFieldSize, firstText);
    // Second field at 8 + 2048 = 2056, right after the first one; it ends at 2056 + 2048 = 4104,
    // exactly FixedEventSize, so this is the record that fills the fixed size.
    out.Seek(2056);
    out.WriteTextField(TextFieldSize, secondText);
    return bytes;
}

std::optional<JSObjectCallbackEventData> JSObjectCallbackEventData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    JSObjectCallbackEventData record;
    if (!(in.ReadAt(0, record.hwnd) && in.Seek(8) && in.ReadTextField(TextFieldSize, record.firstText) &&
          in.Seek(2056) && in.ReadTextField(TextFieldSize, record.secondText))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> OnAddressChangeEventData::Encode() const {
    auto bytes = ZeroEvent();
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.Seek(8);
    out.WriteTextField(TextFieldSize, url);
    return bytes;
}

std::optional<OnAddressChangeEventData> OnAddressChangeEventData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    OnAddressChangeEventData record;
    if (!(in.ReadAt(0, record.hwnd) && in.Seek(8) && in.ReadTextField(TextFieldSize, record.url))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> OnCursorChangeEventData::Encode() const {
    auto bytes = ZeroEvent();
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.WriteAt(8, cursor);
    return bytes;
}

std::optional<OnCursorChangeEventData> OnCursorChangeEventData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    OnCursorChangeEventData record;
    if (!(in.ReadAt(0, record.hwnd) && in.ReadAt(8, record.cursor))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> OnAfterCreatedEventData::Encode() const {
    auto bytes = ZeroEvent();
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.WriteAt(8, requestId);
    // success takes the single byte at 12; bytes 13 to 15 stay zero so that the texture info
    // starts at 16.
    out.WriteAt(12, success);
    out.Seek(16);
    WriteField(out, textureInfo);
    return bytes;
}

std::optional<OnAfterCreatedEventData> OnAfterCreatedEventData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    OnAfterCreatedEventData record;
    if (!(in.ReadAt(0, record.hwnd) && in.ReadAt(8, record.requestId) && in.ReadAt(12, record.success) &&
          in.Seek(16) && ReadField(in, record.textureInfo))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> ExecuteJavaScriptResultEventData::Encode() const {
    auto bytes = ZeroEvent();
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.WriteAt(8, requestId);
    out.WriteAt(12, success);
    // The result text follows the one-byte success flag directly at 13, unaligned, and ends at 13
    // + 2048 = 2061.
    out.Seek(13);
    out.WriteTextField(TextFieldSize, result);
    return bytes;
}

std::optional<ExecuteJavaScriptResultEventData> ExecuteJavaScriptResultEventData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    ExecuteJavaScriptResultEventData record;
    if (!(in.ReadAt(0, record.hwnd) && in.ReadAt(8, record.requestId) && in.ReadAt(12, record.success) &&
          in.Seek(13) && in.ReadTextField(TextFieldSize, record.result))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> ResizeBrowserResultEventData::Encode() const {
    auto bytes = ZeroEvent();
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    // success sits at 8 as in OnAfterCreated, but bytes 9 to 15 are left zero and the texture info
    // starts at 16.
    out.WriteAt(8, success);
    out.Seek(16);
    WriteField(out, textureInfo);
    return bytes;
}

std::optional<ResizeBrowserResultEventData> ResizeBrowserResultEventData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    ResizeBrowserResultEventData record;
    if (!(in.ReadAt(0, record.hwnd) && in.ReadAt(8, record.success) && in.Seek(16) &&
          ReadField(in, record.textureInfo))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> OnLoadEndEventData::Encode() const {
    auto bytes = ZeroEvent();
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    return bytes;
}

std::optional<OnLoadEndEventData> OnLoadEndEventData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    OnLoadEndEventData record;
    if (!in.ReadAt(0, record.hwnd)) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> PreloadBrowserDoneEventData::Encode() const {
    // No fields to write: an empty payload means the preload finished, and a zeroed event of full
    // size means it was refused.
    return refused ? ZeroEvent() : std::vector<std::uint8_t>{};
}

std::optional<PreloadBrowserDoneEventData> PreloadBrowserDoneEventData::Decode(Payload payload) {
    // Only the emptiness of the payload counts, whatever its length or bytes, so this Decode never
    // returns nullopt.
    return PreloadBrowserDoneEventData{.refused = !payload.empty()};
}

std::vector<std::uint8_t> OnModalDialogEventData::Encode() const {
    auto bytes = ZeroEvent();
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.WriteAt(8, dialogHwnd);
    return bytes;
}

std::optional<OnModalDialogEventData> OnModalDialogEventData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    OnModalDialogEventData record;
    if (!(in.ReadAt(0, record.hwnd) && in.ReadAt(8, record.dialogHwnd))) {
        return std::nullopt;
    }
    return record;
}

} // namespace Vantrel::Pelto
