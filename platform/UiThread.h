// The one thread that owns the engine and every browser, and the check that code meant for it runs there.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace Vantrel::Platform {

namespace Detail {
inline std::atomic<std::thread::id> uiThread;
} // namespace Detail

/// Makes the calling thread the UI thread; the engine does this when it is initialised.
inline void SetUiThread() {
    Detail::uiThread.store(std::this_thread::get_id());
}

/// True on the UI thread; false everywhere before there is one.
inline bool IsUiThread() {
    return Detail::uiThread.load() == std::this_thread::get_id();
}

/// True on the UI thread, or anywhere while there is none yet (parts used before the engine starts).
inline bool MayActAsUiThread() {
    const std::thread::id owner = Detail::uiThread.load();
    return owner == std::thread::id() || owner == std::this_thread::get_id();
}

/// Ends the process: `function` (in `file` at `line`) belongs to the UI thread and was called elsewhere.
[[noreturn]] inline void UiThreadViolation(const char* function, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: %s called off the UI thread\n", file, line, function);
    std::abort();
}

} // namespace Vantrel::Platform

// Debug and sanitizer builds check; the sanitizers announce themselves to the compiler.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PELTO_THREAD_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PELTO_THREAD_CHECKS 1
#endif
#endif

/// Aborts when code that belongs to the UI thread runs on another one. Checked in debug and sanitizer builds
/// (PELTO_THREAD_CHECKS); nothing in other builds.
#ifdef PELTO_THREAD_CHECKS
#define PELTO_ASSERT_UI_THREAD()                                                                             \
    (::Vantrel::Platform::MayActAsUiThread()                                                                 \
         ? void()                                                                                            \
         : ::Vantrel::Platform::UiThreadViolation(__func__, __FILE__, __LINE__))
#else
#define PELTO_ASSERT_UI_THREAD() static_cast<void>(0)
#endif
