// Windows only: named file mappings backed by the paging file, in the session's own namespace (Local\).
#include "platform/SharedMemory.h"

#include "platform/win32/Win32.h"

namespace Vantrel::Platform {
namespace {

constexpr std::size_t MaxNameLength = 251;

bool IsValidName(const std::string& name) {
    return name.size() > 1 && name.size() <= MaxNameLength && name[0] == '/' &&
           name.find_first_of("/\\", 1) == std::string::npos;
}

std::wstring MappingName(const std::string& name) {
    return L"Local\\" + Win32::Widen(std::string_view(name).substr(1));
}

} // namespace

void SharedMemory::Release() {
    if (address != nullptr) {
        ::UnmapViewOfFile(address);
        address = nullptr;
    }
    if (mapping != nullptr) {
        ::CloseHandle(mapping); // the creator's handle: the name goes once every other opener closed theirs
        mapping = nullptr;
    }
    ownsName = false;
    size = 0;
    name.clear();
}

std::error_code SharedMemory::Create(const std::string& name, std::size_t size, SharedMemory& memory) {
    if (!IsValidName(name) || size == 0)
        return std::make_error_code(std::errc::invalid_argument);
    const auto size64 = static_cast<std::uint64_t>(size);
    // Default security: the creating user alone (and the system) may open it.
    const HANDLE mapping =
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size64 >> 32),
                             static_cast<DWORD>(size64), MappingName(name).c_str());
    if (mapping == nullptr)
        return Win32::LastError();
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mapping);
        return std::make_error_code(std::errc::file_exists);
    }
    void* address = ::MapViewOfFile(mapping, FILE_MAP_WRITE | FILE_MAP_READ, 0, 0, size);
    if (address == nullptr) {
        const std::error_code error = Win32::LastError();
        ::CloseHandle(mapping);
        return error;
    }
    memory = SharedMemory();
    memory.address = address;
    memory.size = size;
    memory.name = name;
    memory.writable = true;
    memory.ownsName = true;
    memory.mapping = mapping;
    return {};
}

std::error_code SharedMemory::OpenReadOnly(const std::string& name, SharedMemory& memory) {
    if (!IsValidName(name))
        return std::make_error_code(std::errc::invalid_argument);
    const HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, MappingName(name).c_str());
    if (mapping == nullptr)
        return Win32::LastError();
    void* address = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    const std::error_code error = address == nullptr ? Win32::LastError() : std::error_code{};
    ::CloseHandle(mapping); // the view keeps the object alive
    if (error)
        return error;
    // The object's size is not kept; the view covers it in whole pages.
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(address, &region, sizeof region) == 0) {
        const std::error_code queryError = Win32::LastError();
        ::UnmapViewOfFile(address);
        return queryError;
    }
    memory = SharedMemory();
    memory.address = address;
    memory.size = region.RegionSize;
    memory.name = name;
    return {};
}

// Names cannot be listed, and none outlives the processes that hold it: nothing is ever left behind.
std::vector<std::string> SharedMemory::ListOwnNames(const std::string&) {
    return {};
}

std::error_code SharedMemory::Remove(const std::string& name) {
    if (!IsValidName(name))
        return std::make_error_code(std::errc::invalid_argument);
    return {}; // the name goes with the last handle
}

} // namespace Vantrel::Platform
