// What both ends of the command pipe agree on besides the records: its name and the payload limit.
#pragma once

#include <cstdint>
#include <string>

namespace Vantrel::Pelto {

/// Largest command payload pelto accepts; a larger `dataSize` closes the connection, since the framing after
/// it cannot be trusted.
inline constexpr std::uint32_t MaxCommandDataSize = 16u * 1024 * 1024;

/// Name of the pipe served by process `processId`: \\.\pipe\PeltoIPCPipe<pid> on Windows,
/// "\0PeltoIPCPipe<pid>" (an abstract socket name) elsewhere.
std::string MakePipeName(std::uint32_t processId);

} // namespace Vantrel::Pelto
