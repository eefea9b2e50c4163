// The log call every part of the process uses.
#pragma once

#include <atomic>

// mingw-w64 builds printf from its own C99 implementation (%zu, %lld), which is what its GNU format check
// knows; its plain printf check is the Microsoft runtime's.
#if defined(__MINGW32__)
#define PELTO_PRINTF_FORMAT(formatIndex, firstArgument)                                                      \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define PELTO_PRINTF_FORMAT(formatIndex, firstArgument)                                                      \
    __attribute__((format(printf, formatIndex, firstArgument)))
#endif

namespace Vantrel {

/// Severity of a log line; lower is more severe. The numbers are what LogConf's low half is compared with.
namespace LogLevel {
enum : int { Critical = 1, Error = 2, Warning = 3, Info = 4, Verbose = 5, Debug = 6 };
}

class Logger;

/// Set once at process exit, just before the logger is destroyed; Log() is a no-op from then on.
extern std::atomic<bool> LogClosed;

/// Returns the process's logger, creating and configuring it on first use; null once LogClosed is set.
Logger* GetLogger();

/// Formats one line on the caller's thread and queues it for the log thread.
/// `tag` is the qualified name of the calling function, e.g. "Vantrel::BrowserClient::OnLoadEnd".
void Log(int level, const char* tag, const char* format, ...) PELTO_PRINTF_FORMAT(3, 4);

} // namespace Vantrel
