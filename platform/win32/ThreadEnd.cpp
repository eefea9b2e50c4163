// Windows only: the slot is a fiber-local storage index, whose callback runs as a thread exits and before
// the thread's handle is signalled.
#include "platform/ThreadEnd.h"

#include "platform/win32/Win32.h"

namespace Vantrel::Platform {

static_assert(sizeof(DWORD) == sizeof(std::uint32_t));

ThreadEndSlot::ThreadEndSlot(EndFunction onEnd) : key(::FlsAlloc(onEnd)) {
    if (key == FLS_OUT_OF_INDEXES) {
        throw std::system_error(Win32::LastError(), "FlsAlloc");
    }
}

void* ThreadEndSlot::Get() const {
    return ::FlsGetValue(key);
}

void ThreadEndSlot::Set(void* value) const {
    ::FlsSetValue(key, value);
}

} // namespace Vantrel::Platform
