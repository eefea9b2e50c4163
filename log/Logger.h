// The process's diagnostic log: lines are formatted on the calling thread and written by a log thread.
#pragma once

#include "log/Log.h"
#include "platform/File.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

/// Where finished log lines go.
class ILogWriter {
public:
    virtual ~ILogWriter() = default;
    /// Writes one finished line; the line already ends with "\n".
    virtual void Write(const std::string& line) = 0;
};

namespace Vantrel {

/// What the user's settings say about logging.
struct LogConfig {
    /// Bits 0..15: the highest level written; bits 16..31: outputs, bit 16 the log file. Either half 0: off.
    std::uint32_t logConf = 0;
    /// Directory of the log file; nullopt for the current directory.
    std::optional<std::string> logFilePath;
};

/// Reads LogConf and LogFilePath from the settings; 0 and nullopt where they are missing or malformed.
LogConfig ReadLogConfig();

/// `text` with every control character written as "\xNN", so that it stays on one log line.
std::string EscapeControls(std::string_view text);

/// "Pelto.log" inside `directory` (adding the "/" it may lack); "Pelto.log" alone when there is no directory.
std::string GetLogFilePath(const std::optional<std::string>& directory);

/// Appends log lines to a file; when the file could not be opened it drops them.
class FileLogWriter final : public ILogWriter {
public:
    explicit FileLogWriter(const std::string& path);

    bool IsOpen() const { return file.IsOpen(); }

    /// One append per line, so lines of several processes sharing the file stay whole.
    void Write(const std::string& line) override;

private:
    Platform::AppendFile file;
};

/// Formats log lines and hands them to the writers from a log thread, every 100 ms.
class Logger {
public:
    /// Sets the logger up from `config`; when it enables logging, opens the writers and starts the log
    /// thread.
    explicit Logger(const LogConfig& config);
    /// Runs Shutdown.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// Formats one line and queues it; nothing happens when logging is off or `level` is above the maximum.
    /// `tag` is the qualified name of the calling function; the message is cut to 511 characters.
    void Print(int level, const char* tag, const char* format, ...) PELTO_PRINTF_FORMAT(4, 5);
    void PrintV(int level, const char* tag, const char* format, std::va_list arguments)
        PELTO_PRINTF_FORMAT(4, 0);

    /// Stops the log thread once it has written every queued line, waiting for it at most 5000 ms, then
    /// closes the writers. Later Print calls do nothing.
    void Shutdown();

    /// True while the log thread runs: logging is on.
    bool IsRunning() const;

private:
    struct Queue;

    static void ThreadMain(const std::shared_ptr<Queue>& queue);

    // Shared with the log thread, so that a thread still stuck in a write after Shutdown gave up waiting
    // for it never touches freed memory.
    std::shared_ptr<Queue> queue;
    int maxLevel = 0;
    std::string processTag;
    std::thread thread;
};

} // namespace Vantrel
