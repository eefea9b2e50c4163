#include "wire/SerializeCmdData.h"

namespace Vantrel::Pelto {

const std::uint8_t* SerializeCmdData::Serialize() {
    if (!dirty && !buffer.empty()) {
        return buffer.data();
    }
    const std::size_t length = EncodedLength();
    buffer.clear(); // keeps its capacity for the new encoding
    serializedSize = 0;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        return nullptr;
    }
    buffer.assign(length, 0);
    auto out = BinaryStreamBuf::ForWriting(buffer);
    // A writer that disagrees with its length is a bug; hand out nothing rather than a wrong encoding.
    if (!WriteFields(out) || out.Position() != length) {
        buffer.clear();
        return nullptr;
    }
    serializedSize = static_cast<std::uint32_t>(length);
    dirty = false;
    return buffer.data();
}

bool SerializeCmdData::Deserialize(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr) {
        return false;
    }
    auto in = BinaryStreamBuf::ForReading(std::span(bytes, size));
    if (!ReadFields(in)) {
        return false;
    }
    dirty = true;
    return true;
}

} // namespace Vantrel::Pelto
