// Ownership of a folder lock, the same on every system; taking and letting go are each system's own.
#include "platform/FolderLock.h"

#include <utility>

namespace Vantrel::Platform {

FolderLock::~FolderLock() {
    Release();
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle(std::exchange(other.handle, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        handle = std::exchange(other.handle, -1);
    }
    return *this;
}

} // namespace Vantrel::Platform
