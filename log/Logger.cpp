// The logger: configuration, line format, the queue and the log thread.
#include "log/Logger.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/Time.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

namespace Vantrel {

struct Logger::Queue {
    std::atomic<bool> running{false};
    std::mutex lock;
    std::condition_variable wake;    // the thread waits here between flushes; Shutdown waits for `finished`
    std::deque<std::string> pending; // guarded by lock
    bool finished = false;           // guarded by lock
    // Filled before the thread starts; afterwards only the thread uses them, until Shutdown saw it end.
    std::vector<std::unique_ptr<ILogWriter>> writers;

    // Only the log thread writes, so the lines stay in order without holding the lock during file I/O.
    void Flush() {
        std::deque<std::string> batch;
        {
            std::lock_guard guard(lock);
            batch.swap(pending);
        }
        for (const std::string& line : batch) {
            for (const auto& writer : writers) {
                writer->Write(line);
            }
        }
    }
};

namespace {

constexpr std::uint32_t fileOutputBit = 0x1;
constexpr auto flushInterval = std::chrono::milliseconds(100);
constexpr auto shutdownWait = std::chrono::milliseconds(5000);
constexpr std::size_t maxMessageLength = 511;

const char* LevelName(int level) {
    switch (level) {
    case LogLevel::Critical:
        return "CRITICAL";
    case LogLevel::Error:
        return "ERROR";
    case LogLevel::Warning:
        return "WARNING";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Verbose:
        return "VERBOSE";
    case LogLevel::Debug:
        return "DEBUG";
    default:
        return "UNKNOWN";
    }
}

} // namespace

std::string EscapeControls(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7f) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            escaped += code;
        } else {
            escaped += character;
        }
    }
    return escaped;
}

namespace {

// "[YYYYMMDD HH:MM:SS] [   LEVEL] [exe(pid)]\ttag - message\n". Control characters of the tag and the
// message are escaped, so that no text taken from outside can forge a line.
PELTO_PRINTF_FORMAT(4, 0)
std::string FormatLine(int level, const char* tag, const std::string& processTag, const char* format,
                       std::va_list arguments) {
    char message[maxMessageLength + 1] = "";
    if (format != nullptr && std::vsnprintf(message, sizeof message, format, arguments) < 0) {
        message[0] = '\0'; // an encoding error leaves the buffer undefined
    }
    const Platform::CalendarTime now =
        Platform::LocalCalendarTime(static_cast<std::int64_t>(std::time(nullptr)))
            .value_or(Platform::CalendarTime{});
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%d%02d%02d %02d:%02d:%02d] [%8s] [", now.year, now.month, now.day,
                  now.hour, now.minute, now.second, LevelName(level));
    const std::string tagText = EscapeControls(tag != nullptr ? tag : "");
    const std::string messageText = EscapeControls(message);
    std::string line;
    line.reserve(std::string_view(stamp).size() + processTag.size() + tagText.size() + messageText.size() +
                 6);
    line.append(stamp).append(processTag).append("]\t").append(tagText).append(" - ").append(messageText);
    line.push_back('\n');
    return line;
}

} // namespace

LogConfig ReadLogConfig() {
    return {Platform::ReadSettingNumber("LogConf").value_or(0), Platform::ReadSetting("LogFilePath")};
}

std::string GetLogFilePath(const std::optional<std::string>& directory) {
    constexpr const char* FileName = "Pelto.log";
    // An empty value means the current directory, not the root of the file system.
    if (!directory || directory->empty() || directory->front() == '\0') {
        return FileName;
    }
    std::string path = directory->substr(0, directory->find('\0'));
    if (path.back() != '/') {
        path += '/';
    }
    return path + FileName;
}

FileLogWriter::FileLogWriter(const std::string& path) : file(path) {
    // The log cannot tell of its own failure; the standard error stream is the one place left.
    if (!file.IsOpen())
        std::fprintf(stderr, "pelto: log file %s not opened: %s\n", EscapeControls(path).c_str(),
                     file.OpenError().message().c_str());
}

void FileLogWriter::Write(const std::string& line) {
    if (!line.empty()) {
        file.Append(line); // a log has nowhere to report its own write errors
    }
}

Logger::Logger(const LogConfig& config) : queue(std::make_shared<Queue>()) {
    maxLevel = static_cast<int>(config.logConf & 0xffff);
    const std::uint32_t outputs = config.logConf >> 16;
    if (maxLevel == 0 || outputs == 0) {
        return; // logging off: no writer, no thread
    }
    if ((outputs & fileOutputBit) != 0) {
        queue->writers.push_back(std::make_unique<FileLogWriter>(GetLogFilePath(config.logFilePath)));
    }
    processTag = Platform::ExecutableName() + "(" + std::to_string(Platform::CurrentProcessId()) + ")";
    queue->running = true;
    try {
        thread = std::thread(ThreadMain, queue);
    } catch (const std::system_error&) {
        // Without a thread nobody would drain the queue: stay off rather than grow it for ever.
        queue->running = false;
        queue->writers.clear();
    }
}

Logger::~Logger() {
    Shutdown();
}

void Logger::Print(int level, const char* tag, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    PrintV(level, tag, format, arguments);
    va_end(arguments);
}

void Logger::PrintV(int level, const char* tag, const char* format, std::va_list arguments) {
    if (!queue->running.load(std::memory_order_relaxed) || level > maxLevel) {
        return;
    }
    std::string line = FormatLine(level, tag, processTag, format, arguments);
    std::lock_guard guard(queue->lock);
    queue->pending.push_back(std::move(line));
}

bool Logger::IsRunning() const {
    return queue->running.load();
}

void Logger::ThreadMain(const std::shared_ptr<Queue>& queue) {
    for (;;) {
        // Read before the flush, so that the last pass after Shutdown still writes everything queued.
        const bool keepRunning = queue->running.load();
        queue->Flush();
        if (!keepRunning) {
            break;
        }
        std::unique_lock lock(queue->lock);
        queue->wake.wait_for(lock, flushInterval, [&] { return !queue->running.load(); });
    }
    std::lock_guard guard(queue->lock);
    queue->finished = true;
    queue->wake.notify_all();
}

void Logger::Shutdown() {
    {
        std::lock_guard guard(queue->lock);
        queue->running = false;
    }
    queue->wake.notify_all();
    if (!thread.joinable()) {
        return;
    }
    bool finished = false;
    {
        std::unique_lock lock(queue->lock);
        finished = queue->wake.wait_for(lock, shutdownWait, [&] { return queue->finished; });
    }
    if (!finished) {
        // A write that hangs (a dead network file system) must not hang process exit. The thread keeps the
        // queue and the writers alive until it ends, if it ever does.
        thread.detach();
        return;
    }
    thread.join();
    queue->writers.clear();
    std::lock_guard guard(queue->lock);
    queue->pending.clear();
}

} // namespace Vantrel
