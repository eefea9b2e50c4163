// Linux only: a process watched through a pidfd, or by polling /proc where pidfds are missing.
#include "platform/ProcessWatch.h"

#include "platform/posix/Files.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Vantrel::Platform {

namespace {

int Fd(const StreamHandle& handle) {
    return static_cast<int>(handle.Get());
}

// The system call is there since Linux 5.3; its descriptor is always close-on-exec.
NativeHandle OpenPidfd(Pid pid) {
    return static_cast<NativeHandle>(::syscall(SYS_pidfd_open, pid, 0U));
}

} // namespace

std::error_code ProcessWatch::Open(Pid watched, bool pin) {
    pid = watched;
    vanished = pid <= 0;
    PipeEnds wake;
    if (std::error_code error = CreatePipe(wake))
        return error;
    wakeRead = std::move(wake.readEnd);
    wakeWrite = std::move(wake.writeEnd);
    if (!pin || vanished)
        return {};
    const NativeHandle pidfd = OpenPidfd(pid);
    if (pidfd >= 0)
        processHandle = StreamHandle(pidfd);
    else if (errno == ESRCH)
        vanished = true;
    // Any other failure (an old kernel, a filter that refuses the call) leaves the watch polling.
    return {};
}

ProcessWatch::Outcome ProcessWatch::Wait(std::chrono::milliseconds pollPeriod, ProcessStatus& status) {
    if (vanished)
        return Outcome::NotFound;
    std::array<pollfd, 2> waited{pollfd{Fd(wakeRead), POLLIN, 0}, pollfd{-1, POLLIN, 0}};
    if (processHandle.Valid())
        waited[1].fd = Fd(processHandle);
    const int timeout = processHandle.Valid() ? -1 : static_cast<int>(pollPeriod.count());
    const int ready = ::poll(waited.data(), waited.size(), timeout);
    if (ready > 0 && waited[0].revents != 0)
        return Outcome::Woken;
    if (processHandle.Valid()) {
        if (ready <= 0)
            return Outcome::Running; // interrupted by a signal
        // Pinned and ended: its id may already name another process, so only a zombie still is ours.
        status = {};
        const bool zombie = !QueryProcessStatus(pid, status) && status.ended;
        return zombie ? Outcome::Ended : Outcome::NotFound;
    }
    return Query(status);
}

void ProcessWatch::Wake() {
    const char byte = 1;
    static_cast<void>(wakeWrite.Write(&byte, 1));
}

} // namespace Vantrel::Platform
