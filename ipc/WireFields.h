// Encodings of the composite values shared by several records (used by the record sources only).
#pragma once

#include "ipc/BinaryStreamBuf.h"
#include "ipc/SharedTypes.h"

namespace Vantrel::Pelto {

/// Encoded sizes.
constexpr std::size_t RangeSize = 8;
constexpr std::size_t RectSize = 16;
constexpr std::size_t DxAdapterInfoSize = 32;
constexpr std::size_t SharedTextureInfoSize = 32;

/// Two int32: from, to.
bool ReadField(BinaryStreamBuf& in, Range& range);
bool WriteField(BinaryStreamBuf& out, const Range& range);

/// Four int32: x, y, width, height.
bool ReadField(BinaryStreamBuf& in, Rect& rect);
bool WriteField(BinaryStreamBuf& out, const Rect& rect);

/// Four uint64: vendor, device, subsystem, revision.
bool ReadField(BinaryStreamBuf& in, DxAdapterInfo& adapter);
bool WriteField(BinaryStreamBuf& out, const DxAdapterInfo& adapter);

/// int32 width, int32 height, uint64 window handle, uint64 shared handle, int32 format, 4 zero bytes.
bool ReadField(BinaryStreamBuf& in, SharedTextureInfo& info);
bool WriteField(BinaryStreamBuf& out, const SharedTextureInfo& info);

} // namespace Vantrel::Pelto
