// A folder that only one process at a time may use.
#pragma once

#include <string>
#include <system_error>

namespace Vantrel::Platform {

/// Holds the lock of one folder until destroyed or the process ends (even by a kill).
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    /// Creates `folder` (and its parents) when missing and takes its lock without waiting:
    /// std::errc::resource_unavailable_try_again when another process holds it. A lock file that is a link
    /// or not a regular file is refused.
    static std::error_code Acquire(const std::string& folder, FolderLock& lock);

    bool Held() const { return handle >= 0; }

private:
    void Release();

    int handle = -1;
};

} // namespace Vantrel::Platform
