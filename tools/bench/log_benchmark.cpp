// Cost of a log call on the calling thread: with logging off, with the line filtered out by its level, and
// with logging on (formatting and queueing; the log thread writes the file in the background).
#include "log/Logger.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A scratch directory for the log file and the settings, removed when the process ends.
struct ScratchDirectory {
    ScratchDirectory() {
        path = (std::filesystem::temp_directory_path() / "pelto-log-bench-XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr) {
            std::abort();
        }
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& ScratchDir() {
    static const ScratchDirectory dir;
    return dir.path;
}

// The common case in production: Log() on the process logger with no settings file, so logging is off.
void LogCallLoggingOff(benchmark::State& state) {
    setenv("XDG_CONFIG_HOME", ScratchDir().c_str(), 1); // no Talvik/Pelto.conf there
    for (auto _ : state) {
        Vantrel::Log(Vantrel::LogLevel::Info, "Vantrel::BrowserClient::OnLoadEnd", "load end %d, url %s", 200,
                     "https://example.com/");
    }
}
BENCHMARK(LogCallLoggingOff);

void PrintFilteredByLevel(benchmark::State& state) {
    Vantrel::Logger logger({0x10002, ScratchDir()}); // only CRITICAL and ERROR
    for (auto _ : state) {
        logger.Print(Vantrel::LogLevel::Debug, "Vantrel::BrowserClient::OnPaint", "paint %d x %d", 1280, 720);
    }
}
BENCHMARK(PrintFilteredByLevel);

// Logging on with no output selected: the full caller-side cost (format and queue) without a growing file.
void PrintLoggingOnNoOutput(benchmark::State& state) {
    Vantrel::Logger logger({0x20006, std::nullopt});
    for (auto _ : state) {
        logger.Print(Vantrel::LogLevel::Info, "Vantrel::BrowserClient::OnLoadEnd", "load end %d, url %s", 200,
                     "https://example.com/");
    }
}
BENCHMARK(PrintLoggingOnNoOutput)->Threads(1)->Threads(2);

// Logging on into a real file; a fixed count keeps the file small (about 20 MB). The writing itself is the
// log thread's work and is not counted.
void PrintLoggingOnToFile(benchmark::State& state) {
    Vantrel::Logger logger({0x10006, ScratchDir()});
    for (auto _ : state) {
        logger.Print(Vantrel::LogLevel::Info, "Vantrel::BrowserClient::OnLoadEnd", "load end %d, url %s", 200,
                     "https://example.com/");
    }
}
BENCHMARK(PrintLoggingOnToFile)->Iterations(200000);

void PrintLongMessageCut(benchmark::State& state) {
    Vantrel::Logger logger({0x20006, std::nullopt});
    const std::string text(600, 'x');
    for (auto _ : state) {
        logger.Print(Vantrel::LogLevel::Info, "Vantrel::Tag", "%s", text.c_str());
    }
}
BENCHMARK(PrintLongMessageCut);

} // namespace
