/*
 * Holds the serialized half of the fuzz round-trip check: a factory record decodes the payload,
 * its encoding is taken, a fresh record decodes that encoding, and the two encodings must match
 * byte for byte. A failed re-decode, a mismatch or a null encoding traps so the fuzzer reports the
 * input; payloads no record takes, or that fail the first decode, are ignored.
 */
#include "tests/fuzz/RoundTrip.h"

namespace Vantrel::Pelto::Fuzz {

namespace {

// Copies SerializedSize bytes from Serialize's pointer into an owned vector; a null pointer after
// a successful decode traps.
std::vector<std::uint8_t> Encoding(SerializeCmdData& record) {
    const std::uint8_t* bytes = record.Serialize();
    if (bytes == nullptr) {
        __builtin_trap();
    }
    return {bytes, bytes + record.SerializedSize()};
}

} // namespace

void CheckSerialized(CmdDataTable table, std::int32_t code, const std::uint8_t* payload, std::size_t size) {
    auto& factory = CmdDataFactory::Instance();
    const auto record = factory.Create(table, static_cast<BrowserCmdCode>(code));
    if (!record || !record->Deserialize(payload, size)) {
        return;
    }
    const std::vector<std::uint8_t> first = Encoding(*record);
    const auto again = factory.Create(table, static_cast<BrowserCmdCode>(code));
    // Encodings are compared rather than decoded records, so records need no equality operator.
    if (!again->Deserialize(first.data(), first.size()) || Encoding(*again) != first) {
        __builtin_trap();
    }
}

} // namespace Vantrel::Pelto::Fuzz
