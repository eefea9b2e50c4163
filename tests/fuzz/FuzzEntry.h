// What the command fuzzer feeds: one framed message, as the pipe server hands it over.
#pragma once

#include "wire/IPCCmdDataHeader.h"

#include <cstddef>
#include <cstdint>

namespace Vantrel::Pelto::Fuzz {

/// One command as the main process receives it: `payload` holds `size` (= header.dataSize) bytes and is
/// null when the size is 0.
void FuzzOneCommand(const IPCCmdDataHeader& header, const std::uint8_t* payload, std::size_t size);

/// One event as the host SDK receives it; same framing.
void FuzzOneEvent(const IPCCmdDataHeader& header, const std::uint8_t* payload, std::size_t size);

} // namespace Vantrel::Pelto::Fuzz
