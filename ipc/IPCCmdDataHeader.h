// The 12-byte header in front of every command and event on the host link.
#pragma once

#include <cstdint>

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
};
static_assert(sizeof(IPCCmdDataHeader) == 12);

} // namespace Vantrel::Pelto
