// A whole host-link message (header and payload), built from a record.
#pragma once

#include "wire/BrowserCmdCode.h"
#include "wire/IPCCmdDataHeader.h"
#include "wire/SerializeCmdData.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <vector>

namespace Vantrel::Pelto {

/// A header and the `header.dataSize` bytes that follow it. An empty payload is sent as the header alone.
struct WireMessage {
    IPCCmdDataHeader header;
    std::vector<std::uint8_t> payload;
};

/// A fixed record, event or command: it has a code and encodes itself into a byte vector.
template <typename R>
concept FixedRecord = requires(const R& record) {
    { R::code } -> std::convertible_to<BrowserCmdCode>;
    { record.Encode() } -> std::same_as<std::vector<std::uint8_t>>;
};

/// Header {FixedRecordType, code, payload size} and `payload`; empty when the payload is too large for
/// the header's size field (4 GiB or more).
std::optional<WireMessage> MakeFixedMessage(BrowserCmdCode code, std::vector<std::uint8_t> payload);

/// The message of a fixed record; fixed events always fit.
template <FixedRecord R> std::optional<WireMessage> MakeFixedMessage(const R& record) {
    return MakeFixedMessage(R::code, record.Encode());
}

/// Header {SerializedRecordType, code, SerializedSize()} and the record's encoding; empty when the record
/// cannot be encoded.
std::optional<WireMessage> MakeSerializedMessage(BrowserCmdCode code, SerializeCmdData& record);

/// The message of a serialized record of type R (its own code).
template <std::derived_from<SerializeCmdData> R> std::optional<WireMessage> MakeSerializedMessage(R& record) {
    return MakeSerializedMessage(R::code, record);
}

} // namespace Vantrel::Pelto
