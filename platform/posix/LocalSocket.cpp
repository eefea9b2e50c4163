// POSIX only (seqpacket Unix sockets, descriptor passing, peer credentials); nothing the Windows build needs.
#include "platform/LocalSocket.h"
#include "platform/posix/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Vantrel::Platform {

namespace {

// Room for a few descriptors: a peer that sends more than one still has each of them closed here.
constexpr std::size_t MaxReceivedHandles = 4;

// Descriptors travel through NativeHandle, which is at least as wide as int, so narrowing back
// gives the original descriptor.
int Fd(NativeHandle handle) {
    return static_cast<int>(handle);
}

using Posix::LastError;

// The name is copied without a terminating NUL, and the length covers only the bytes used. For an
// 8-byte name on Linux, where sun_path starts at offset 2, length is 2 + 8 = 10. A name that fills
// sun_path exactly is accepted. A name starting with '\0' lands in Linux's abstract namespace.
std::error_code MakeAddress(std::string_view name, sockaddr_un& address, socklen_t& length) {
    address = {};
    address.sun_family = AF_UNIX;
    // An empty name is refused with the same error as an overlong one.
    if (name.empty() || name.size() > sizeof(address.sun_path)) {
        return std::make_error_code(std::errc::filename_too_long);
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    return {};
}

const sockaddr* AsSockaddr(const sockaddr_un& address) {
    return static_cast<const sockaddr*>(static_cast<const void*>(&address));
}

// The call is retried after a signal interrupts it, so the caller sees either the count sent or a
// real error.
IoResult SendMessage(int fd, const msghdr& message) {
    for (;;) {
        // MSG_NOSIGNAL: a peer that has gone is an error, not a SIGPIPE that ends the process.
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent >= 0) {
            return {static_cast<std::size_t>(sent), {}};
        }
        if (errno != EINTR) {
            return {0, LastError()};
        }
    }
}

// Each received descriptor is wrapped in a StreamHandle at once, so the vector owns it. With two
// descriptors, cmsg_len is CMSG_LEN(8) and count is 8 / 4 = 2.
void TakeHandles(msghdr& message, std::vector<StreamHandle>& handles) {
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            // CMSG_DATA need not be aligned for int, so the value is copied out rather than read
            // through a cast pointer.
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            handles.emplace_back(fd);
        }
    }
}

} // namespace

// SOCK_SEQPACKET keeps message boundaries, so each Send arrives as one Receive. `listener` is
// replaced only after bind and listen both succeed; on any error it is left as it was.
std::error_code LocalSocket::Listen(std::string_view name, LocalSocket& listener) {
    sockaddr_un address;
    socklen_t length = 0;
    if (const std::error_code error = MakeAddress(name, address, length)) {
        return error;
    }
    LocalSocket socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) {
        return LastError();
    }
    if (::bind(Fd(socket.handle.Get()), AsSockaddr(address), length) != 0 ||
        ::listen(Fd(socket.handle.Get()), SOMAXCONN) != 0) {
        return LastError();
    }
    listener = std::move(socket);
    return {};
}

// On a non-blocking Unix socket, connecting to a listener whose backlog is full fails with EAGAIN
// instead of waiting. `socket` is assigned only on success.
std::error_code LocalSocket::Connect(std::string_view name, LocalSocket& socket) {
    sockaddr_un address;
    socklen_t length = 0;
    if (const std::error_code error = MakeAddress(name, address, length)) {
        return error;
    }
    // Non-blocking so that a listener that no longer accepts can never hold the caller.
    LocalSocket client(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!client.Valid()) {
        return LastError();
    }
    const int fd = Fd(client.handle.Get());
    int result = 0;
    do {
        result = ::connect(fd, AsSockaddr(address), length);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return LastError();
    }
    // Blocking mode is restored so that later Send and Receive calls wait as usual.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        return LastError();
    }
    socket = std::move(client);
    return {};
}

// The accepted socket gets close-on-exec. `client` is changed only when a connection is taken.
std::error_code LocalSocket::Accept(LocalSocket& client) {
    for (;;) {
        const int fd = ::accept4(Fd(handle.Get()), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            client = LocalSocket(fd);
            return {};
        }
        if (errno != EINTR) {
            return LastError();
        }
    }
}

// SO_PEERCRED gives the process id the peer had when the connection was made.
std::error_code LocalSocket::PeerProcessId(std::uint32_t& processId) const {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(Fd(handle.Get()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return LastError();
    }
    processId = static_cast<std::uint32_t>(credentials.pid);
    return {};
}

IoResult LocalSocket::Send(const void* data, std::size_t size) const {
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    return SendMessage(Fd(handle.Get()), message);
}

// The kernel installs a duplicate of `sent` in the receiver, so the caller still owns and must
// close its own descriptor. The control buffer is aligned for cmsghdr and sized with CMSG_SPACE
// for exactly one int.
IoResult LocalSocket::SendWithHandle(const void* data, std::size_t size, NativeHandle sent) const {
    iovec part{const_cast<void*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    const int fd = Fd(sent);
    std::memcpy(CMSG_DATA(header), &fd, sizeof(fd));
    return SendMessage(Fd(handle.Get()), message);
}

namespace {

// An empty message and the end of the connection both read as 0 bytes. The end is a read side that is shut
// (the peer closed, or Shutdown) with nothing queued behind it.
bool NothingMoreToRead(int fd) {
    // A timeout of 0 makes this a check, not a wait. POLLHUP is reported without being asked for,
    // while POLLRDHUP must be requested.
    pollfd state{fd, POLLRDHUP, 0};
    if (::poll(&state, 1, 0) <= 0 || (state.revents & (POLLRDHUP | POLLHUP)) == 0) {
        return false;
    }
    int queued = 0;
    // If SIOCINQ fails, the socket is taken as ended rather than as holding an empty message.
    return ::ioctl(fd, SIOCINQ, &queued) != 0 || queued == 0;
}

} // namespace

ReceiveResult LocalSocket::Receive(void* buffer, std::size_t capacity) const {
    return ReceiveMessage(buffer, capacity, nullptr);
}

ReceiveResult LocalSocket::ReceiveWithHandles(void* buffer, std::size_t capacity,
                                              std::vector<StreamHandle>& handles) const {
    return ReceiveMessage(buffer, capacity, &handles);
}

// The control buffer is attached only when the caller wants descriptors. Without it, descriptors
// the peer sent are dropped by the kernel instead of leaking into this process.
ReceiveResult LocalSocket::ReceiveMessage(void* buffer, std::size_t capacity,
                                          std::vector<StreamHandle>* handles) const {
    iovec part{buffer, capacity};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MaxReceivedHandles)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (handles != nullptr) {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
    }
    // MSG_TRUNC makes recvmsg report the whole length of a message that did not fit.
    for (;;) {
        const ssize_t got = ::recvmsg(Fd(handle.Get()), &message, MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (got >= 0) {
            if (handles != nullptr) {
                TakeHandles(message, *handles);
            }
            const auto size = static_cast<std::size_t>(got);
            // Because of MSG_TRUNC, a 100-byte message received into 64 bytes of room yields 64
            // copied and 100 as the full size, which tells the caller it was cut. The end flag can
            // be set only when 0 bytes arrived.
            return {std::min(size, capacity), size, {}, size == 0 && NothingMoreToRead(Fd(handle.Get()))};
        }
        if (errno != EINTR) {
            return {0, 0, LastError()};
        }
    }
}

// After this, a Receive on either side reads 0 bytes with the read side shut, which
// NothingMoreToRead reports as the end.
void LocalSocket::Shutdown() const {
    ::shutdown(Fd(handle.Get()), SHUT_RDWR);
}

} // namespace Vantrel::Platform
