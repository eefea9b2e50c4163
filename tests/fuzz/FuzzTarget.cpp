// libFuzzer target: the input is a 12-byte header and the payload after it.
#include "tests/fuzz/FuzzEntry.h"
#include "wire/CmdDataFactory.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    Vantrel::Pelto::RegisterCmdDataFactories();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Vantrel::Pelto;
    auto header = DecodeHeader(std::span(data, size));
    if (!header) {
        return 0;
    }
    // The pipe server frames by dataSize, so the payload a handler sees is always exactly that long.
    const std::size_t payloadSize = size - IPCCmdDataHeaderSize;
    header->dataSize = static_cast<std::uint32_t>(payloadSize);
    const std::uint8_t* payload = payloadSize == 0 ? nullptr : data + IPCCmdDataHeaderSize;
    Fuzz::FuzzOneCommand(*header, payload, payloadSize);
    Fuzz::FuzzOneEvent(*header, payload, payloadSize);
    return 0;
}
