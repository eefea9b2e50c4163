// POSIX: the slot is a thread-specific data key whose destructor is the thread-end call.
#include "platform/ThreadEnd.h"

#include <pthread.h>
#include <system_error>

namespace Vantrel::Platform {

static_assert(sizeof(pthread_key_t) <= sizeof(std::uint32_t));

ThreadEndSlot::ThreadEndSlot(EndFunction onEnd) {
    pthread_key_t created{};
    if (const int error = ::pthread_key_create(&created, onEnd)) {
        throw std::system_error(error, std::generic_category(), "pthread_key_create");
    }
    key = static_cast<std::uint32_t>(created);
}

void* ThreadEndSlot::Get() const {
    return ::pthread_getspecific(static_cast<pthread_key_t>(key));
}

void ThreadEndSlot::Set(void* value) const {
    ::pthread_setspecific(static_cast<pthread_key_t>(key), value);
}

} // namespace Vantrel::Platform
