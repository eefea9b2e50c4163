// Named shared-memory objects that another process can map by name (shm_open on POSIX, named file mappings
// in the session's namespace on Windows, whose names go with the last handle).
#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

namespace Vantrel::Platform {

/// One mapping of a named shared-memory object. The mapping that created the name also owns it:
/// destroying that mapping removes the name, so later opens fail while existing mappings stay valid.
class SharedMemory {
public:
    SharedMemory() = default;
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    /// Creates a new zero-filled object of `size` bytes readable and writable by the current user only,
    /// and maps it read-write. `name` is "/" followed by at most 250 characters without "/".
    /// Fails with std::errc::file_exists when the name is taken, and (the name removed again) when the
    /// system's shared memory cannot hold it, a full /dev/shm giving std::errc::no_space_on_device.
    static std::error_code Create(const std::string& name, std::size_t size, SharedMemory& memory);

    /// Maps the whole of an existing object read-only; std::errc::no_such_file_or_directory when
    /// there is none, std::errc::permission_denied when another user owns it (its content is not ours
    /// to trust).
    static std::error_code OpenReadOnly(const std::string& name, SharedMemory& memory);

    /// Names ("/" and the rest) of the objects of the current user whose names start with "/" + `prefix`.
    static std::vector<std::string> ListOwnNames(const std::string& prefix);

    /// Removes the name of an object; mappings of it stay valid.
    static std::error_code Remove(const std::string& name);

    bool IsValid() const { return address != nullptr; }
    const std::string& Name() const { return name; }
    std::size_t Size() const { return size; }
    const std::byte* Bytes() const { return static_cast<const std::byte*>(address); }
    /// Null for a read-only mapping.
    std::byte* MutableBytes() const { return writable ? static_cast<std::byte*>(address) : nullptr; }

private:
    void Release();
    void Swap(SharedMemory& other) noexcept;

    void* address = nullptr;
    std::size_t size = 0;
    std::string name;
    bool writable = false;
    bool ownsName = false;
    /// The mapping object's handle, kept by the creator where the system drops the name with the last handle
    /// (Windows); unused elsewhere.
    void* mapping = nullptr;
};

} // namespace Vantrel::Platform
