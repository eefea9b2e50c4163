// Linux only: append-mode files through open(O_APPEND) and write; nothing here is needed on Windows.
#include "platform/File.h"

#include "platform/posix/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vantrel::Platform {

using Posix::LastError;

// O_APPEND makes the kernel move to the end and write in one step, which is what keeps writers from
// several processes apart. O_CLOEXEC keeps the file out of the engine processes we start. Whoever can
// write the log folder could plant a link to a file of ours (O_NOFOLLOW) or a FIFO that would block the
// open, and every later write, for ever (O_NONBLOCK, then a regular file only).
AppendFile::AppendFile(const std::string& path) {
    const int fd = open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        openError = LastError();
        return;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        openError = status.st_mode == 0 ? LastError() : std::make_error_code(std::errc::invalid_argument);
        close(fd);
        return;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        openError = LastError();
        close(fd);
        return;
    }
    handle = fd;
}

AppendFile::~AppendFile() {
    if (IsOpen()) {
        close(static_cast<int>(handle));
    }
}

std::error_code AppendFile::Append(std::string_view bytes) {
    if (!IsOpen()) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    while (!bytes.empty()) {
        const ssize_t written = write(static_cast<int>(handle), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return std::error_code(errno, std::generic_category());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace Vantrel::Platform
