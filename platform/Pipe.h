// Owned byte-stream handles (pipe ends) and the anonymous pipe that carries pelto's events to the host.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace Vantrel::Platform {

/// An OS handle number as it is named across processes (a file descriptor here, a HANDLE value on Windows).
using NativeHandle = std::intptr_t;

/// The value no handle has.
inline constexpr NativeHandle InvalidHandle = -1;

/// Outcome of one read or write: the bytes moved before `error`, if any, stopped it.
struct IoResult {
    std::size_t bytes = 0;
    std::error_code error;
};

/// Owns one end of a byte stream and closes it on destruction. Every handle this layer creates is
/// kept out of child processes.
class StreamHandle {
public:
    StreamHandle() = default;
    /// Takes ownership of `handle`.
    explicit StreamHandle(NativeHandle owned) : handle(owned) {}
    ~StreamHandle();
    StreamHandle(StreamHandle&& other) noexcept;
    StreamHandle& operator=(StreamHandle&& other) noexcept;
    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;

    bool Valid() const { return handle != InvalidHandle; }
    NativeHandle Get() const { return handle; }
    /// Gives up ownership and returns the handle.
    NativeHandle Release();
    void Close();

    /// Writes all `size` bytes, blocking while the reader lags behind. A reader that has gone away is
    /// an error (EPIPE), never a signal that ends the process.
    IoResult Write(const void* data, std::size_t size) const;

    /// Reads at most `capacity` bytes once some are there, waiting at most `timeout` (zero: do not
    /// wait). Zero bytes without error is the end of the stream; nothing within `timeout` gives
    /// std::errc::timed_out.
    IoResult Read(void* buffer, std::size_t capacity, std::chrono::milliseconds timeout) const;

private:
    NativeHandle handle = InvalidHandle;
};

/// The two ends of an anonymous pipe.
struct PipeEnds {
    StreamHandle readEnd;
    StreamHandle writeEnd;
};

/// Creates an anonymous pipe whose ends are not inherited by child processes.
std::error_code CreatePipe(PipeEnds& ends);

} // namespace Vantrel::Platform
