// Byte streams that an event loop drives without ever waiting on them.
#pragma once

#include "platform/Pipe.h"

#include <chrono>
#include <cstddef>
#include <system_error>

namespace Vantrel::Platform {

/// Creates two connected ends of a byte stream that carries both directions; neither end is inherited by
/// child processes unless handed over explicitly.
std::error_code CreateStreamPair(StreamHandle& first, StreamHandle& second);

/// Writes what the stream takes at once from a stream of CreateStreamPair. Never waits; a full stream gives
/// std::errc::resource_unavailable_try_again, a peer that has gone std::errc::broken_pipe (never a signal).
IoResult WriteAvailable(const StreamHandle& stream, const void* data, std::size_t size);

/// Reads what a stream of CreateStreamPair holds now. Never waits; nothing there gives
/// std::errc::resource_unavailable_try_again, zero bytes without error the end of the stream.
IoResult ReadAvailable(const StreamHandle& stream, void* buffer, std::size_t capacity);

/// Waits at most `timeout` until the stream has something to read (or its peer has gone); true then.
bool WaitReadable(const StreamHandle& stream, std::chrono::milliseconds timeout);

/// Waits at most `timeout` until either stream has something to read (or its peer has gone); true then.
/// An invalid handle is never readable.
bool WaitReadable(const StreamHandle& first, const StreamHandle& second, std::chrono::milliseconds timeout);

} // namespace Vantrel::Platform
