// A process that logs numbered lines through the process-wide logger and exits normally, so that a test
// can run several at once against one log file. Usage: pelto_log_writer_helper <line count>
#include "log/Log.h"

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 0;
    for (int i = 0; i < lines; ++i) {
        Vantrel::Log(Vantrel::LogLevel::Info, "Vantrel::LogWriterHelper::Main", "line %d", i);
        // Spread the lines over several flushes so that both processes' writes interleave.
        if (i % 100 == 99) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return 0; // the exit-time destruction writes whatever is still queued
}
