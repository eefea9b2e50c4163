// Decoder checks shared by the fuzz entry points: decoding never fails badly, and whatever decodes
// re-encodes to bytes that decode to the same encoding again.
#pragma once

#include "wire/CmdDataFactory.h"
#include "wire/IPCCmdDataHeader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantrel::Pelto::Fuzz {

/// Decodes `payload` as fixed record R and checks that its encoding is stable.
template <typename R> void CheckFixed(const std::uint8_t* payload, std::size_t size) {
    const auto decoded = R::Decode(Payload(payload, size));
    if (!decoded) {
        return;
    }
    const std::vector<std::uint8_t> first = decoded->Encode();
    const auto again = R::Decode(first);
    if (!again || again->Encode() != first) {
        __builtin_trap();
    }
}

/// Decodes `payload` with the record the factory makes for (table, code), if any, and checks that its
/// encoding is stable.
void CheckSerialized(CmdDataTable table, std::int32_t code, const std::uint8_t* payload, std::size_t size);

} // namespace Vantrel::Pelto::Fuzz
