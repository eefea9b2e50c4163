// Ownership of a stream handle, the same on every system; closing it is each system's own (Pipe.cpp).
#include "platform/Pipe.h"

#include <utility>

namespace Vantrel::Platform {

StreamHandle::~StreamHandle() {
    Close();
}

StreamHandle::StreamHandle(StreamHandle&& other) noexcept : handle(other.Release()) {}

StreamHandle& StreamHandle::operator=(StreamHandle&& other) noexcept {
    if (this != &other) {
        Close();
        handle = other.Release();
    }
    return *this;
}

NativeHandle StreamHandle::Release() {
    return std::exchange(handle, InvalidHandle);
}

} // namespace Vantrel::Platform
