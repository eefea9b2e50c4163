// Linux only: XDG cache folder, getcwd and /proc/self/exe; nothing here is needed on Windows.
#include "platform/Paths.h"

#include "platform/posix/Files.h"
#include "platform/posix/Xdg.h"

#include <cerrno>
#include <unistd.h>

namespace Vantrel::Platform {

// Posix::XdgDirectory resolves XDG_CACHE_HOME, with ".cache" as the fallback it is given.
std::optional<std::string> CacheFolder() {
    return Posix::XdgDirectory("XDG_CACHE_HOME", ".cache");
}

// getcwd fails with ERANGE while the buffer is too small, so the size doubles: 256, 512, 1024, and
// so on. Cutting at the first NUL drops the unused padding.
std::optional<std::string> CurrentDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> ExecutablePath() {
    return Posix::ReadProcExecutable("self");
}

// Returns an empty string when /proc/self/exe cannot be read.
std::string ExecutableName() {
    std::optional<std::string> path = ExecutablePath();
    return path ? Posix::FileNameOf(*path) : std::string();
}

} // namespace Vantrel::Platform
