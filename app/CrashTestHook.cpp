#include "app/CrashTestHook.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string_view>

namespace Vantrel::CrashTestHook {

namespace {

// Not null, so the sanitizers let the store reach the processor, which faults.
volatile std::uintptr_t unmappedAddress = 16;

[[gnu::noinline]] void CrashByBadStore() {
    *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
}

[[gnu::noinline]] void Throw() {
    throw std::runtime_error("thrown by PELTO_TEST_CRASH");
}

// The escape is the point: it ends in std::terminate.
[[gnu::noinline]] void ThrowPastNoexcept() noexcept {
    Throw();
}

} // namespace

void CrashIfAsked() {
    const char* value = std::getenv("PELTO_TEST_CRASH");
    const std::string_view kind = value ? value : "";
    if (kind == "segv")
        CrashByBadStore();
    else if (kind == "abort")
        std::abort();
    else if (kind == "terminate")
        ThrowPastNoexcept();
    else if (kind == "oom")
        // What operator new does when the system has no memory left.
        std::get_new_handler()();
}

} // namespace Vantrel::CrashTestHook
