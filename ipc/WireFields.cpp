/*
 * Reads and writes the fixed-size values shared across records: ranges, rectangles, adapter info
 * and shared-texture info. Each overload checks the whole value's size against Remaining() once
 * and then moves the parts in declaration order, so a short buffer is rejected before any part is
 * read or written.
 */
#include "ipc/WireFields.h"

namespace Vantrel::Pelto {

// Each reader fills a copy and hands it over only when every part was present.

bool ReadField(BinaryStreamBuf& in, Range& range) {
    Range read;
    if (in.Remaining() < RangeSize) {
        return false;
    }
    in.Read(read.from);
    in.Read(read.to);
    range = read;
    return true;
}

bool WriteField(BinaryStreamBuf& out, const Range& range) {
    return out.Remaining() >= RangeSize && out.Write(range.from) && out.Write(range.to);
}

bool ReadField(BinaryStreamBuf& in, Rect& rect) {
    Rect read;
    if (in.Remaining() < RectSize) {
        return false;
    }
    in.Read(read.x);
    in.Read(read.y);
    in.Read(read.width);
    in.Read(read.height);
    rect = read;
    return true;
}

bool WriteField(BinaryStreamBuf& out, const Rect& rect) {
    return out.Remaining() >= RectSize && out.Write(rect.x) && out.Write(rect.y) && out.Write(rect.width) &&
           out.Write(rect.height);
}

bool ReadField(BinaryStreamBuf& in, DxAdapterInfo& adapter) {
    DxAdapterInfo read;
    if (in.Remaining() < DxAdapterInfoSize) {
        return false;
    }
    in.Read(read.vendorId);
    in.Read(read.deviceId);
    in.Read(read.subSysId);
    in.Read(read.revision);
    adapter = read;
    return true;
}

bool WriteField(BinaryStreamBuf& out, const DxAdapterInfo& adapter) {
    return out.Remaining() >= DxAdapterInfoSize && out.Write(adapter.vendorId) &&
           out.Write(adapter.deviceId) && out.Write(adapter.subSysId) && out.Write(adapter.revision);
}

bool ReadField(BinaryStreamBuf& in, SharedTextureInfo& info) {
    SharedTextureInfo read;
    if (in.Remaining() < SharedTextureInfoSize) {
        return false;
    }
    in.Read(read.width);
    in.Read(read.height);
    in.Read(read.windowHandle);
    in.Read(read.sharedHandle);
    in.Read(read.format);
    // Skips the four zero bytes WriteField appends after format; the size check above already
    // counted them.
    in.Seek(in.Position() + 4);
    info = read;
    return true;
}

bool WriteField(BinaryStreamBuf& out, const SharedTextureInfo& info) {
    // The fields take 4 + 4 + 8 + 8 + 4 = 28 bytes, and the trailing zero uint32 pads the record
    // to 32.
    return out.Remaining() >= SharedTextureInfoSize && out.Write(info.width) && out.Write(info.height) &&
           out.Write(info.windowHandle) && out.Write(info.sharedHandle) && out.Write(info.format) &&
           out.Write(std::uint32_t{0});
}

} // namespace Vantrel::Pelto
