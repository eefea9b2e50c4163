// Local message sockets: the command link between the host and pelto (a message-mode named pipe on Windows).
#pragma once

#include "platform/Pipe.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace Vantrel::Platform {

/// Outcome of receiving one message.
struct ReceiveResult {
    /// Bytes stored in the caller's buffer.
    std::size_t bytes = 0;
    /// Length of the whole message; larger than `bytes` when the buffer was too small and the rest is lost.
    std::size_t messageSize = 0;
    std::error_code error;
    /// The peer has closed its end (or this end was shut down) and no message is left. An empty message
    /// is a message of size 0, not the end.
    bool ended = false;

    bool Truncated() const { return messageSize > bytes; }
    bool Ended() const { return !error && ended; }
};

/// A local socket that keeps message boundaries: one send is one message. Listening sockets accept
/// connected ones. Sockets are not inherited by child processes. On Windows it is a message-mode named
/// pipe: the listener signals the event named after the pipe's last component (Local\\<name>) once
/// clients can connect.
class LocalSocket {
public:
    LocalSocket() = default;

    /// Creates a socket listening on `name`; a leading NUL byte puts the name in the abstract namespace.
    static std::error_code Listen(std::string_view name, LocalSocket& listener);

    /// Connects to the listener of `name` without waiting: no listener gives errc::connection_refused,
    /// a listener with a full backlog errc::resource_unavailable_try_again. The connected socket blocks.
    static std::error_code Connect(std::string_view name, LocalSocket& socket);

    /// Waits for the next client of a listening socket.
    std::error_code Accept(LocalSocket& client);

    /// Process id of the peer as it was when the connection was made: the client's on an accepted socket, the
    /// listening process's on a connected one.
    std::error_code PeerProcessId(std::uint32_t& processId) const;

    /// Sends `size` bytes as one message, blocking while the peer's queue is full.
    IoResult Send(const void* data, std::size_t size) const;

    /// Sends one message that carries a duplicate of `handle` into the receiving process. On Windows the
    /// message is the 8-byte value the duplicate has there, in place of `data`.
    IoResult SendWithHandle(const void* data, std::size_t size, NativeHandle handle) const;

    /// Receives one message into `buffer`; what does not fit is discarded.
    ReceiveResult Receive(void* buffer, std::size_t capacity) const;

    /// Receive() that also takes ownership of the handles travelling with the message.
    ReceiveResult ReceiveWithHandles(void* buffer, std::size_t capacity,
                                     std::vector<StreamHandle>& handles) const;

    /// Ends both directions without closing: calls blocked on this socket in other threads return, and
    /// the peer sees the end of the connection.
    void Shutdown() const;

    void Close() { handle.Close(); }
    bool Valid() const { return handle.Valid(); }
    NativeHandle Get() const { return handle.Get(); }

private:
    explicit LocalSocket(NativeHandle socketHandle) : handle(socketHandle) {}
    ReceiveResult ReceiveMessage(void* buffer, std::size_t capacity,
                                 std::vector<StreamHandle>* handles) const;

    StreamHandle handle;
    /// A listener's pipe name where the system makes one pipe instance per client (Windows); empty elsewhere.
    std::wstring pipeName;
};

} // namespace Vantrel::Platform
