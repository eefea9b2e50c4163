// POSIX only: pipe ends as file descriptors. Nothing here may be needed by the Windows build.
#include "platform/Pipe.h"
#include "platform/posix/Files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace Vantrel::Platform {

static_assert(sizeof(NativeHandle) >= sizeof(int));

namespace {

int Fd(NativeHandle handle) {
    return static_cast<int>(handle);
}

using Posix::LastError;

// A write to a pipe whose reader has gone raises SIGPIPE, which would end the whole process. The
// guard blocks it on this thread for the write and swallows the one the write raised; a SIGPIPE
// that was already pending is left for whoever it belongs to.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        alreadyPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
    }
    ~SigpipeGuard() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

    void SwallowRaised() const {
        if (alreadyPending) {
            return;
        }
        const timespec noWait{};
        while (sigtimedwait(&pipeSet, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }

private:
    sigset_t pipeSet{};
    sigset_t previous{};
    bool alreadyPending = false;
};

// Waits until `fd` is readable or has hung up; errc::timed_out when `timeout` passes first.
std::error_code WaitReadable(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const auto waitMs = std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX);
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(waitMs));
        if (ready > 0) {
            return {};
        }
        if (ready == 0) {
            return std::make_error_code(std::errc::timed_out);
        }
        if (errno != EINTR) {
            return LastError();
        }
    }
}

} // namespace

void StreamHandle::Close() {
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (Valid()) {
        ::close(Fd(Release()));
    }
}

IoResult StreamHandle::Write(const void* data, std::size_t size) const {
    IoResult result;
    const SigpipeGuard guard;
    const auto* bytes = static_cast<const char*>(data);
    while (result.bytes < size) {
        const ssize_t written = ::write(Fd(handle), bytes + result.bytes, size - result.bytes);
        if (written >= 0) {
            result.bytes += static_cast<std::size_t>(written);
            continue;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EPIPE) {
            guard.SwallowRaised();
        }
        result.error = {error, std::generic_category()};
        break;
    }
    return result;
}

IoResult StreamHandle::Read(void* buffer, std::size_t capacity, std::chrono::milliseconds timeout) const {
    if (const std::error_code waited =
            WaitReadable(Fd(handle), std::max(timeout, std::chrono::milliseconds{0}))) {
        return {0, waited};
    }
    for (;;) {
        const ssize_t got = ::read(Fd(handle), buffer, capacity);
        if (got >= 0) {
            return {static_cast<std::size_t>(got), {}};
        }
        if (errno != EINTR) {
            return {0, LastError()};
        }
    }
}

std::error_code CreatePipe(PipeEnds& ends) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return LastError();
    }
    ends.readEnd = StreamHandle(fds[0]);
    ends.writeEnd = StreamHandle(fds[1]);
    return {};
}

} // namespace Vantrel::Platform
