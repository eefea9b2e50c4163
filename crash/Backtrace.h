// The crashing thread's frames as raw addresses, and the memory mappings that place them in files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vantrel::Crash {

/// Program counters of the crashing thread, innermost first: the faulting instruction, then return
/// addresses.
struct Backtrace {
    static constexpr std::size_t Capacity = 64;
    std::uintptr_t pcs[Capacity];
    std::size_t count = 0;
};

/// Unwinds the calling thread. Inside a signal handler the frames start at the interrupted instruction;
/// elsewhere at the caller. Async-signal-safe where the C library finds unwind tables without locks
/// (glibc 2.35 and later with GCC 12's unwinder, which use _dl_find_object).
void CollectBacktrace(Backtrace& backtrace);

/// Writes "backtrace:" and one "#N 0xADDRESS" line per frame. Async-signal-safe.
void WriteBacktrace(int fd, const Backtrace& backtrace);

/// Writes "maps:" and every line of /proc/self/maps that belongs to a file one of the frames lies in (all
/// of that file's mappings, so its load address can be found), or that holds a frame itself.
/// Async-signal-safe.
void WriteMappingsOf(int fd, const Backtrace& backtrace);

} // namespace Vantrel::Crash
