// Linux only: append-mode files through open(O_APPEND) and write; nothing here is needed on Windows.
#include "platform/File.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Vantrel::Platform {

// O_APPEND makes the kernel move to the end and write in one step, which is what keeps writers from
// several processes apart. O_CLOEXEC keeps the file out of the engine processes we start.
AppendFile::AppendFile(const std::string& path)
    : handle(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {}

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
