// Linux only: folder locks through flock on a file inside the folder.
#include "platform/FolderLock.h"

#include "platform/posix/Files.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vantrel::Platform {

namespace {

constexpr char LockFileName[] = "/pelto.lock";

} // namespace

void FolderLock::Release() {
    if (handle >= 0)
        close(handle);
    handle = -1;
}

// flock belongs to the open file, so the kernel lets go of it when the process ends however it ends.
std::error_code FolderLock::Acquire(const std::string& folder, FolderLock& lock) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return error;
    const int fd =
        open((folder + LockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return Posix::LastError();
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? std::make_error_code(std::errc::resource_unavailable_try_again)
                                     : Posix::LastError();
        close(fd);
        return error;
    }
    lock.Release();
    lock.handle = fd;
    return {};
}

} // namespace Vantrel::Platform
