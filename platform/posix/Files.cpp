// Linux only: reading small files and links; nothing here is needed on Windows.
#include "platform/posix/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace Vantrel::Platform::Posix {
namespace {

// Reads until end of file; false on an error or when more than maxSize bytes arrive.
bool ReadAll(int fd, std::size_t maxSize, std::string& text) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        if (text.size() + static_cast<std::size_t>(got) > maxSize) {
            errno = EFBIG;
            return false;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> ReadRegularFile(int fd, std::size_t maxSize) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::string text;
    if (!ReadAll(fd, maxSize, text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize) {
    // Non-blocking so that a FIFO in place of the file cannot hang the caller.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> text = ReadRegularFile(fd, maxSize);
    const int error = errno;
    close(fd);
    errno = error;
    return text;
}

std::optional<std::string> ReadLink(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::nullopt;
        }
        // A result that fills the buffer may have been cut: try again with more room.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

std::optional<std::string> ReadProcExecutable(const std::string& process) {
    std::optional<std::string> path = ReadLink("/proc/" + process + "/exe");
    constexpr std::string_view DeletedSuffix = " (deleted)";
    if (path && path->ends_with(DeletedSuffix)) {
        path->resize(path->size() - DeletedSuffix.size());
    }
    return path;
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace Vantrel::Platform::Posix
