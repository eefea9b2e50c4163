/*
 * Converts the 12-byte host-link header to and from its wire bytes. Both directions go through
 * BinaryStreamBuf in one order: dataType, cmdCode, dataSize.
 */
#include "wire/IPCCmdDataHeader.h"

#include "wire/BinaryStreamBuf.h"

namespace Vantrel::Pelto {

std::array<std::uint8_t, IPCCmdDataHeaderSize> EncodeHeader(const IPCCmdDataHeader& header) {
    std::array<std::uint8_t, IPCCmdDataHeaderSize> bytes{};
    auto out = BinaryStreamBuf::ForWriting(bytes);
    out.Write(header.dataType);
    out.Write(header.cmdCode);
    out.Write(header.dataSize);
    return bytes;
}

std::optional<IPCCmdDataHeader> DecodeHeader(std::span<const std::uint8_t> bytes) {
    auto in = BinaryStreamBuf::ForReading(bytes);
    IPCCmdDataHeader header;
    // Bytes past the three fields are never read, so a span holding the header and its payload
    // together decodes the same as the header alone.
    if (!(in.Read(header.dataType) && in.Read(header.cmdCode) && in.Read(header.dataSize))) {
        return std::nullopt;
    }
    return header;
}

} // namespace Vantrel::Pelto
