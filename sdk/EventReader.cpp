/*
 * Turns the event byte stream into whole events. Read alternates between cutting one complete
 * frame off the front of `buffered` (TakeBuffered) and appending more bytes from `stream`, until
 * an event is ready, the deadline passes or the stream fails. Bytes are kept between calls, so a
 * frame cut by a time-out is finished later. `failure` is set only here and never cleared.
 */
#include "sdk/EventReader.h"

#include <algorithm>

namespace Vantrel::Sdk {

namespace {

// Read size per call: a few fixed events at once, without a large buffer per connection.
constexpr std::size_t ReadChunk = 16 * 1024;

} // namespace

// The deadline is fixed once, so several reads in one call share the same `timeout`.
std::optional<RawEvent> EventReader::Read(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Complete events already buffered are still returned after `failure` is set, so events
        // that arrived before the stream ended are not lost.
        if (std::optional<RawEvent> event = TakeBuffered()) {
            return event;
        }
        if (failure) {
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Grow by ReadChunk, read into the new tail, then shrink to what arrived: held 10, got 100
        // gives 110 bytes.
        const std::size_t held = buffered.size();
        buffered.resize(held + ReadChunk);
        const Platform::IoResult got =
            stream.Read(buffered.data() + held, ReadChunk, std::max(left, std::chrono::milliseconds{0}));
        buffered.resize(held + got.bytes);
        // A time-out keeps the partial bytes and leaves `failure` empty.
        if (got.error == std::errc::timed_out) {
            return std::nullopt;
        }
        // Zero bytes without an error means the writer closed its end. The loop then tries
        // TakeBuffered once more before returning empty.
        if (got.error || got.bytes == 0) {
            failure = got.error ? got.error : std::make_error_code(std::errc::broken_pipe);
        }
    }
}

std::optional<RawEvent> EventReader::TakeBuffered() {
    const std::optional<Pelto::IPCCmdDataHeader> header = Pelto::DecodeHeader(buffered);
    if (!header) {
        return std::nullopt;
    }
    // The size is checked before waiting for the payload, so a bad header cannot make `buffered`
    // grow toward it.
    if (header->dataSize > MaxEventDataSize) {
        failure = std::make_error_code(std::errc::message_size);
        return std::nullopt;
    }
    // With the 12-byte header, a dataSize of 100 needs 112 buffered bytes.
    const std::size_t frameSize = Pelto::IPCCmdDataHeaderSize + header->dataSize;
    if (buffered.size() < frameSize) {
        return std::nullopt;
    }
    RawEvent event{*header,
                   std::vector<std::uint8_t>(buffered.begin() + Pelto::IPCCmdDataHeaderSize,
                                             buffered.begin() + static_cast<std::ptrdiff_t>(frameSize))};
    buffered.erase(buffered.begin(), buffered.begin() + static_cast<std::ptrdiff_t>(frameSize));
    return event;
}

} // namespace Vantrel::Sdk
