// Files shared with other processes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace Vantrel::Platform {

/// A file opened for appending and shared with other processes: each Append lands at the end of the file as
/// it is at that moment, so processes appending to the same file never overwrite each other.
class AppendFile {
public:
    /// Opens `path` for appending, creating it (readable and writable by the user only) when missing.
    /// Only a regular file is taken: a symbolic link, a FIFO or a device leaves the object without a file,
    /// and opening never waits. Check IsOpen; OpenError says why it failed.
    explicit AppendFile(const std::string& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool IsOpen() const { return handle != invalidHandle; }
    std::error_code OpenError() const { return openError; }

    /// Writes all of `bytes` in one system write (more only if the system writes less than asked); the
    /// error when a write fails or there is no file.
    std::error_code Append(std::string_view bytes);

private:
    static constexpr std::intptr_t invalidHandle = -1;
    std::intptr_t handle = invalidHandle;
    std::error_code openError;
};

} // namespace Vantrel::Platform
