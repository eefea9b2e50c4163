// Ownership of a shared-memory mapping, the same on every system; unmapping it is each system's own
// (SharedMemory.cpp under posix/ and win32/).
#include "platform/SharedMemory.h"

#include <utility>

namespace Vantrel::Platform {

SharedMemory::SharedMemory(SharedMemory&& other) noexcept {
    Swap(other);
}

// The mapping held before goes with `taken`, which also makes a move onto itself harmless.
SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    SharedMemory taken(std::move(other));
    Swap(taken);
    return *this;
}

SharedMemory::~SharedMemory() {
    Release();
}

void SharedMemory::Swap(SharedMemory& other) noexcept {
    std::swap(address, other.address);
    std::swap(size, other.size);
    std::swap(name, other.name);
    std::swap(writable, other.writable);
    std::swap(ownsName, other.ownsName);
    std::swap(mapping, other.mapping);
}

} // namespace Vantrel::Platform
