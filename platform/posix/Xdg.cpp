// Linux only: XDG base-directory lookup; nothing here is needed on Windows.
#include "platform/posix/Xdg.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Vantrel::Platform::Posix {
namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::optional<std::string> HomeDirectory() {
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) {
        return std::string(home);
    }
    // No usable HOME (a service environment): ask the password database.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        !IsAbsolute(found->pw_dir)) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

} // namespace

std::optional<std::string> XdgDirectory(const char* variable, const char* homeRelative) {
    // The XDG rules say a relative value is invalid and must be ignored.
    if (const char* value = std::getenv(variable); IsAbsolute(value)) {
        return std::string(value);
    }
    std::optional<std::string> home = HomeDirectory();
    if (!home) {
        return std::nullopt;
    }
    return *home + "/" + homeRelative;
}

} // namespace Vantrel::Platform::Posix
