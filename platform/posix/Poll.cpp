// Linux only: stream pairs as Unix sockets used without blocking; nothing here is needed on Windows.
#include "platform/Poll.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace Vantrel::Platform {

namespace {

IoResult Outcome(ssize_t moved) {
    if (moved >= 0)
        return {static_cast<std::size_t>(moved), {}};
    const int error = errno == EWOULDBLOCK ? EAGAIN : errno;
    return {0, {error, std::generic_category()}};
}

} // namespace

std::error_code CreateStreamPair(StreamHandle& first, StreamHandle& second) {
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return {errno, std::generic_category()};
    first = StreamHandle(fds[0]);
    second = StreamHandle(fds[1]);
    return {};
}

// A socket rather than a pipe: MSG_NOSIGNAL lets a write to a peer that died fail with EPIPE instead of
// raising SIGPIPE, and MSG_DONTWAIT keeps every call non-blocking without changing the handle's own mode.
IoResult WriteAvailable(const StreamHandle& stream, const void* data, std::size_t size) {
    ssize_t sent = 0;
    do {
        sent = ::send(static_cast<int>(stream.Get()), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    return Outcome(sent);
}

IoResult ReadAvailable(const StreamHandle& stream, void* buffer, std::size_t capacity) {
    ssize_t got = 0;
    do {
        got = ::recv(static_cast<int>(stream.Get()), buffer, capacity, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    return Outcome(got);
}

bool WaitReadable(const StreamHandle& stream, std::chrono::milliseconds timeout) {
    pollfd entry{static_cast<int>(stream.Get()), POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

// poll skips entries with a negative descriptor, which is what an invalid handle holds.
bool WaitReadable(const StreamHandle& first, const StreamHandle& second, std::chrono::milliseconds timeout) {
    pollfd entries[2] = {{static_cast<int>(first.Get()), POLLIN, 0},
                         {static_cast<int>(second.Get()), POLLIN, 0}};
    return ::poll(entries, 2, static_cast<int>(timeout.count())) > 0;
}

} // namespace Vantrel::Platform
