// A value per thread that is handed back when its thread ends: how per-thread state is dropped.
#pragma once

#include <cstdint>

namespace Vantrel::Platform {

/// One pointer per thread. When a thread whose value is not null ends, `onEnd` gets that value, on that
/// thread, before a join of the thread returns. The system's own thread-end call does this (a key
/// destructor; a fiber-local storage callback on Windows), not C++ thread_local destructors: with the
/// emulated thread-local storage of mingw-w64 those may run after the variable's storage was freed.
/// The main thread's value is not handed back when the process exits. A slot is never destroyed.
class ThreadEndSlot {
public:
    using EndFunction = void (*)(void* value);

    explicit ThreadEndSlot(EndFunction onEnd);
    ThreadEndSlot(const ThreadEndSlot&) = delete;
    ThreadEndSlot& operator=(const ThreadEndSlot&) = delete;

    /// The calling thread's value; null until it sets one.
    void* Get() const;
    void Set(void* value) const;

private:
    std::uint32_t key = 0;
};

} // namespace Vantrel::Platform
