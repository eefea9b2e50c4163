// The process-wide logger and the Log call every part of the process uses.
#include "log/Log.h"

#include "log/Logger.h"

#include <cstdarg>
#include <cstdlib>
#include <mutex>

namespace Vantrel {

std::atomic<bool> LogClosed{false};

namespace {

std::once_flag loggerCreated;
std::atomic<Logger*> processLogger{nullptr};

// Runs at process exit: after this no call reaches the logger, and every line queued so far is written.
// The logger itself stays: a thread that is still inside a Log call (a pipe reader ending as the process
// exits) may hold it, and a stopped logger drops what it is given.
void DestroyProcessLogger() {
    LogClosed = true;
    if (Logger* logger = processLogger.load())
        logger->Shutdown();
}

} // namespace

Logger* GetLogger() {
    if (LogClosed) {
        return nullptr;
    }
    std::call_once(loggerCreated, [] {
        processLogger = new Logger(ReadLogConfig());
        std::atexit(DestroyProcessLogger);
    });
    return processLogger.load();
}

void Log(int level, const char* tag, const char* format, ...) {
    if (LogClosed) {
        return;
    }
    Logger* logger = GetLogger();
    if (logger == nullptr) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    logger->PrintV(level, tag, format, arguments);
    va_end(arguments);
}

} // namespace Vantrel
