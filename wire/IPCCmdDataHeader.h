// The 12-byte header in front of every command and event on the host link.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Vantrel::Pelto {

/// dataType values.
constexpr std::uint32_t FixedRecordType = 3;
constexpr std::uint32_t SerializedRecordType = 4;

/// Payload size of every fixed event record.
constexpr std::uint32_t FixedEventSize = 4104;

/// Host-link message header; little-endian, fields back to back, no padding.
struct IPCCmdDataHeader {
    std::uint32_t dataType = 0;
    std::int32_t cmdCode = 0;
    std::uint32_t dataSize = 0;

    bool operator==(const IPCCmdDataHeader&) const = default;
};
static_assert(sizeof(IPCCmdDataHeader) == 12);

/// Size of the header on the wire.
constexpr std::size_t IPCCmdDataHeaderSize = 12;

/// The bytes of a message after its header; exactly `dataSize` of them.
using Payload = std::span<const std::uint8_t>;

/// The header's wire bytes.
std::array<std::uint8_t, IPCCmdDataHeaderSize> EncodeHeader(const IPCCmdDataHeader& header);

/// Reads a header from the first 12 bytes; empty when fewer are given.
std::optional<IPCCmdDataHeader> DecodeHeader(std::span<const std::uint8_t> bytes);

} // namespace Vantrel::Pelto
