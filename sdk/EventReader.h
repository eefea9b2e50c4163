// Framing the event stream pelto writes into the pipe the host handed over.
#pragma once

#include "platform/Pipe.h"
#include "sdk/Events.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

namespace Vantrel::Sdk {

/// Largest event payload accepted; a larger size means the stream is out of step, and it ends there.
inline constexpr std::uint32_t MaxEventDataSize = 16u * 1024 * 1024;

/// Frames the event byte stream (a 12-byte header, then `dataSize` bytes) read from the read end of the
/// pipe whose write end pelto holds. An event cut by a time-out is completed by a later call. Use from
/// one thread at a time.
class EventReader {
public:
    EventReader() = default;
    /// Takes ownership of the stream's read end.
    explicit EventReader(Platform::StreamHandle readEnd) : stream(std::move(readEnd)) {}

    /// The next event, waiting at most `timeout` for its bytes (zero: only what is already there).
    /// Empty on time-out or once the stream has failed (see Failure()).
    std::optional<RawEvent> Read(std::chrono::milliseconds timeout);

    /// Why no further event can come: errc::broken_pipe once pelto has closed the stream,
    /// errc::message_size after an oversized event, or the read error. Empty while the stream is good.
    std::error_code Failure() const { return failure; }

private:
    std::optional<RawEvent> TakeBuffered();

    Platform::StreamHandle stream;
    std::vector<std::uint8_t> buffered;
    std::error_code failure;
};

} // namespace Vantrel::Sdk
