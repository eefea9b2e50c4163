/*
 * Turns each fixed-layout command record into bytes and back. Every field sits at a fixed byte
 * offset, and any text field comes last, ending in a NUL. Encode and Decode of one record must
 * keep identical offsets. Decode returns nothing as soon as any read fails, so a payload too short
 * for its layout is rejected.
 */
#include "ipc/FixedCmdData.h"

#include "ipc/BinaryStreamBuf.h"
#include "ipc/WireFields.h"

namespace Vantrel::Pelto {

// Encode sizes its buffer exactly, so its writes cannot fail; Decode checks every read.

std::vector<std::uint8_t> CreateBrowserCmdData::Encode() const {
    // requestId is at 0, adapter starts at 8, width is at 40, height is at 44, and the URL starts
    // at 48 followed by one terminator byte. For example, "about:blank" (11 characters) gives 48 +
    // 11 + 1 = 60 bytes.
    std::vector<std::uint8_t> bytes(48 + url.size() + 1);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, requestId);
    // WriteField writes at the stream position rather than at an explicit offset, so the position
    // is set first.
    out.Seek(8);
    WriteField(out, adapter);
    out.WriteAt(40, width);
    out.WriteAt(44, height);
    out.Seek(48);
    out.WriteNulText(url);
    return bytes;
}

std::optional<CreateBrowserCmdData> CreateBrowserCmdData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    CreateBrowserCmdData record;
    // && short-circuits, so the first failed read or seek ends decoding.
    if (!(in.ReadAt(0, record.requestId) && in.Seek(8) && ReadField(in, record.adapter) &&
          in.ReadAt(40, record.width) && in.ReadAt(44, record.height) && in.Seek(48) &&
          in.ReadNulText(record.url))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> StopBrowserCmdData::Encode() const {
    // The 8 bytes hold only hwnd, at offset 0.
    std::vector<std::uint8_t> bytes(8);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    return bytes;
}

std::optional<StopBrowserCmdData> StopBrowserCmdData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    StopBrowserCmdData record;
    if (!in.ReadAt(0, record.hwnd)) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> ExecuteJavaScriptCmdData::Encode() const {
    // hwnd is at 0, requestId at 8, and the script from 12. A script of "1+1" gives 12 + 3 + 1 =
    // 16 bytes.
    std::vector<std::uint8_t> bytes(12 + script.size() + 1);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.WriteAt(8, requestId);
    out.Seek(12);
    out.WriteNulText(script);
    return bytes;
}

std::optional<ExecuteJavaScriptCmdData> ExecuteJavaScriptCmdData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    ExecuteJavaScriptCmdData record;
    if (!(in.ReadAt(0, record.hwnd) && in.ReadAt(8, record.requestId) && in.Seek(12) &&
          in.ReadNulText(record.script))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> ResizeBrowserCmdData::Encode() const {
    // Here hwnd comes after width (0) and height (4), at offset 8, unlike the records that start
    // with it.
    std::vector<std::uint8_t> bytes(16);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, width);
    out.WriteAt(4, height);
    out.WriteAt(8, hwnd);
    return bytes;
}

std::optional<ResizeBrowserCmdData> ResizeBrowserCmdData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    ResizeBrowserCmdData record;
    if (!(in.ReadAt(0, record.width) && in.ReadAt(4, record.height) && in.ReadAt(8, record.hwnd))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> LoadUrlCmdData::Encode() const {
    std::vector<std::uint8_t> bytes(8 + url.size() + 1);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.Seek(8);
    out.WriteNulText(url);
    return bytes;
}

std::optional<LoadUrlCmdData> LoadUrlCmdData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    LoadUrlCmdData record;
    if (!(in.ReadAt(0, record.hwnd) && in.Seek(8) && in.ReadNulText(record.url))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> SetAudioMuteCmdData::Encode() const {
    // hwnd is at 0, and byte 8 holds the mute flag.
    std::vector<std::uint8_t> bytes(9);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.WriteAt(8, mute);
    return bytes;
}

std::optional<SetAudioMuteCmdData> SetAudioMuteCmdData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    SetAudioMuteCmdData record;
    if (!(in.ReadAt(0, record.hwnd) && in.ReadAt(8, record.mute))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> SetAuthenticationTokenCmdData::Encode() const {
    // Bytes 0 to 7 carry no field and stay zero, and Decode skips them unread. The token starts at
    // 8.
    std::vector<std::uint8_t> bytes(8 + token.size() + 1);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.Seek(8);
    out.WriteNulText(token);
    return bytes;
}

std::optional<SetAuthenticationTokenCmdData> SetAuthenticationTokenCmdData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    SetAuthenticationTokenCmdData record;
    if (!(in.Seek(8) && in.ReadNulText(record.token))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> SetJSDialogConfirmCmdData::Encode() const {
    // hwnd is at 0, callbackId at 8, and the single accept byte at 16.
    std::vector<std::uint8_t> bytes(17);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.WriteAt(8, callbackId);
    out.WriteAt(16, accept);
    return bytes;
}

std::optional<SetJSDialogConfirmCmdData> SetJSDialogConfirmCmdData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    SetJSDialogConfirmCmdData record;
    if (!(in.ReadAt(0, record.hwnd) && in.ReadAt(8, record.callbackId) && in.ReadAt(16, record.accept))) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> SetVolumeLevelCmdData::Encode() const {
    // The 4 bytes hold the volume alone, with no window handle.
    std::vector<std::uint8_t> bytes(4);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, volume);
    return bytes;
}

std::optional<SetVolumeLevelCmdData> SetVolumeLevelCmdData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    SetVolumeLevelCmdData record;
    if (!in.ReadAt(0, record.volume)) {
        return std::nullopt;
    }
    return record;
}

std::vector<std::uint8_t> ReloadBrowserCmdData::Encode() const {
    // hwnd is at 0, and byte 8 holds the ignoreCache flag.
    std::vector<std::uint8_t> bytes(9);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.WriteAt(0, hwnd);
    out.WriteAt(8, ignoreCache);
    return bytes;
}

std::optional<ReloadBrowserCmdData> ReloadBrowserCmdData::Decode(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    ReloadBrowserCmdData record;
    if (!(in.ReadAt(0, record.hwnd) && in.ReadAt(8, record.ignoreCache))) {
        return std::nullopt;
    }
    return record;
}

} // namespace Vantrel::Pelto
