// POSIX shared memory (shm_open, mmap); only code that the Windows build replaces with file mappings.
#include "platform/SharedMemory.h"
#include "platform/posix/Files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vantrel::Platform {
namespace {

constexpr std::size_t MaxNameLength = 251;

using Posix::LastError;

bool IsValidName(const std::string& name) {
    return name.size() > 1 && name.size() <= MaxNameLength && name[0] == '/' &&
           name.find('/', 1) == std::string::npos;
}

// Maps `size` bytes of `fd` and closes it; the mapping keeps the object alive on its own. Its pages are
// mapped at once, not one fault every 4 KiB when they are first read or written.
std::error_code MapAndClose(int fd, std::size_t size, bool writable, void*& address) {
    const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* mapped = mmap(nullptr, size, protection, MAP_SHARED | MAP_POPULATE, fd, 0);
    const std::error_code error = mapped == MAP_FAILED ? LastError() : std::error_code{};
    close(fd);
    if (!error) {
        address = mapped;
    }
    return error;
}

// Sizes the object with every page reserved. A size set alone (ftruncate) promises pages that a full
// /dev/shm cannot give: the first write to one of them would then raise SIGBUS instead of failing here.
std::error_code Reserve(int fd, std::size_t size) {
    int result = 0;
    do {
        result = posix_fallocate(fd, 0, static_cast<off_t>(size));
    } while (result == EINTR);
    return {result, std::generic_category()};
}

} // namespace

void SharedMemory::Release() {
    if (address != nullptr) {
        munmap(address, size);
        address = nullptr;
    }
    if (ownsName) {
        shm_unlink(name.c_str());
        ownsName = false;
    }
    size = 0;
    name.clear();
}

std::error_code SharedMemory::Create(const std::string& name, std::size_t size, SharedMemory& memory) {
    if (!IsValidName(name) || size == 0) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return LastError();
    }
    std::error_code error = Reserve(fd, size);
    void* address = nullptr;
    if (error) {
        close(fd);
    } else {
        error = MapAndClose(fd, size, true, address);
    }
    // The first write to a page costs far more than later ones (a 1920x1080 texture's first frame took
    // 25-35 ms more on a virtual machine even with the pages mapped): it is made here, where a texture is
    // made, rather than in the frame that follows.
    if (!error)
        std::memset(address, 0, size);
    if (error) {
        shm_unlink(name.c_str());
        return error;
    }
    memory = SharedMemory();
    memory.address = address;
    memory.size = size;
    memory.name = name;
    memory.writable = true;
    memory.ownsName = true;
    return {};
}

std::error_code SharedMemory::OpenReadOnly(const std::string& name, SharedMemory& memory) {
    if (!IsValidName(name)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return LastError();
    }
    struct stat status {};
    std::error_code error;
    if (fstat(fd, &status) != 0) {
        error = LastError();
    } else if (status.st_uid != geteuid()) {
        error = std::make_error_code(std::errc::permission_denied);
    } else if (status.st_size <= 0) {
        error = std::make_error_code(std::errc::invalid_argument); // nothing to map
    }
    if (error) {
        close(fd);
        return error;
    }
    void* address = nullptr;
    const auto size = static_cast<std::size_t>(status.st_size);
    if ((error = MapAndClose(fd, size, false, address))) {
        return error;
    }
    memory = SharedMemory();
    memory.address = address;
    memory.size = size;
    memory.name = name;
    return {};
}

// The objects live in /dev/shm on Linux. Only regular files of our own user count: a name another user
// made, or a link planted there, is not ours to touch.
std::vector<std::string> SharedMemory::ListOwnNames(const std::string& prefix) {
    std::vector<std::string> names;
    DIR* folder = opendir("/dev/shm");
    if (folder == nullptr) {
        return names;
    }
    const uid_t user = geteuid();
    while (const dirent* entry = readdir(folder)) {
        const std::string_view fileName = entry->d_name;
        struct stat status {};
        if (fileName.starts_with(prefix) &&
            fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == user) {
            names.push_back("/" + std::string(fileName));
        }
    }
    closedir(folder);
    return names;
}

std::error_code SharedMemory::Remove(const std::string& name) {
    if (!IsValidName(name)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return shm_unlink(name.c_str()) == 0 ? std::error_code{} : LastError();
}

} // namespace Vantrel::Platform
