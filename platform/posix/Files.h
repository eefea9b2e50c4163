// Linux only: small file and error helpers the posix files share; nothing here is needed on Windows.
#pragma once

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <system_error>

namespace Vantrel::Platform::Posix {

/// errno as an error code.
inline std::error_code LastError() {
    return {errno, std::generic_category()};
}

/// The whole content of a regular file of at most `maxSize` bytes; nullopt when it cannot be opened, is
/// not a regular file, is larger, or a read fails (errno then says why). Works for /proc files, whose size
/// reads as 0.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize);

/// The target of a symbolic link; nullopt when it cannot be read.
std::optional<std::string> ReadLink(const std::string& path);

/// Path of the executable of /proc/<process> ("self" or a process id), without the " (deleted)" mark the
/// kernel adds once the file was replaced; nullopt when it cannot be read.
std::optional<std::string> ReadProcExecutable(const std::string& process);

/// The part of a path after its last '/'.
std::string FileNameOf(const std::string& path);

} // namespace Vantrel::Platform::Posix
