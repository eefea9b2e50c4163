/*
 * Wraps a record's encoded bytes in a header of record type, command code and payload size, giving
 * no message when the size cannot fit the header or the record will not encode.
 */
#include "wire/WireMessage.h"

#include <limits>
#include <utility>

namespace Vantrel::Pelto {

std::optional<WireMessage> MakeFixedMessage(BrowserCmdCode code, std::vector<std::uint8_t> payload) {
    // The header's size field is a uint32.
    if (payload.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    WireMessage message;
    message.header = {FixedRecordType, static_cast<std::int32_t>(code),
                      static_cast<std::uint32_t>(payload.size())};
    message.payload = std::move(payload);
    return message;
}

std::optional<WireMessage> MakeSerializedMessage(BrowserCmdCode code, SerializeCmdData& record) {
    const std::uint8_t* bytes = record.Serialize();
    // A null buffer means the record could not be serialized.
    if (bytes == nullptr) {
        return std::nullopt;
    }
    WireMessage message;
    message.header = {SerializedRecordType, static_cast<std::int32_t>(code), record.SerializedSize()};
    message.payload.assign(bytes, bytes + record.SerializedSize());
    return message;
}

} // namespace Vantrel::Pelto
