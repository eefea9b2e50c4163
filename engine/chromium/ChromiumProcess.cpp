/*
 * Runs the Chromium browser as a child process in its own process group and ends it together with
 * everything it started. Start creates one socket pair for the debugging pipe and another for the
 * child's output, spawns the browser, and gives our end of the pipe to a new DevToolsConnection.
 * ForwardOutput drains the output stream without blocking and logs it line by line, keeping an
 * unfinished line in partialLine between calls. Stop waits out a grace period while draining, then
 * terminates and, if needed, kills the group, and resets pid so a later Stop or the destructor
 * returns at once.
 */
#include "engine/chromium/ChromiumProcess.h"

#include "log/Log.h"
#include "platform/AudioStreamMark.h"
#include "platform/Poll.h"
#include "platform/ProcessTree.h"
#include "platform/Spawn.h"

#include <array>
#include <thread>

namespace Vantrel::Engine::Chromium {

namespace {

// Chromium reads commands from descriptor 3 and writes replies to 4; one socket serves both directions.
constexpr int CommandNumber = 3;
constexpr int ReplyNumber = 4;
// Stop and WaitForGroupEnd poll at this step; each group signal gets TerminateWait to take effect,
// so a browser that ignores SIGTERM takes about two seconds past its grace.
constexpr std::chrono::milliseconds StopStep{10};
constexpr std::chrono::milliseconds TerminateWait{1000};

// An unterminated line longer than this is logged as it stands instead of being held further.
constexpr std::size_t MaxPartialLine = 16 * 1024;

// Logs each complete line, skips empty ones, and keeps the tail after the last newline for later;
// for example "ab\n\ncd" logs "ab" and leaves "cd", which flushPartial would log as well.
void SendLines(std::string& text, bool flushPartial) {
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        if (end > start)
            Log(LogLevel::Debug, "Vantrel::Engine::Chromium::ChromiumProcess::ForwardOutput", "%.*s",
                static_cast<int>(end - start), text.data() + start);
        start = end + 1;
    }
    text.erase(0, start);
    if (flushPartial && !text.empty()) {
        Log(LogLevel::Debug, "Vantrel::Engine::Chromium::ChromiumProcess::ForwardOutput", "%s", text.c_str());
        text.clear();
    }
}

} // namespace

ChromiumProcess::~ChromiumProcess() {
    // Zero grace puts the deadline at the start, so the waiting loop does not run and the group is
    // signalled straight away.
    Stop(nullptr, std::chrono::milliseconds{0});
}

std::error_code ChromiumProcess::Start(const std::string& binary, const std::vector<std::string>& arguments,
                                       std::unique_ptr<DevToolsConnection>& connection,
                                       const std::vector<std::string>& environment) {
    Platform::StreamHandle ours;
    Platform::StreamHandle theirs;
    Platform::StreamHandle outputTheirs;
    if (std::error_code error = Platform::CreateStreamPair(ours, theirs))
        return error;
    if (std::error_code error = Platform::CreateStreamPair(output, outputTheirs))
        return error;
    Platform::SpawnRequest request;
    request.program = binary;
    request.arguments = arguments;
    request.handles = {{CommandNumber, theirs.Get()}, {ReplyNumber, theirs.Get()}};
    request.outputHandle = outputTheirs.Get();
    // Marks Chromium's sound streams as pelto's even when its audio service is not below pelto.
    request.environment = {Platform::AudioStreamMarkEnvironment()};
    request.environment.insert(request.environment.end(), environment.begin(), environment.end());
    if (std::error_code error = Platform::Spawn(request, pid)) {
        // Closing output leaves ForwardOutput's loop nothing to read for a browser that never
        // started.
        output.Close();
        return error;
    }
    // Reset so HasExited reaps the newly spawned pid.
    exited = false;
    connection = std::make_unique<DevToolsConnection>(std::move(ours));
    return {};
}

void ChromiumProcess::ForwardOutput() {
    std::array<char, 4096> buffer;
    while (output.Valid()) {
        const Platform::IoResult got = Platform::ReadAvailable(output, buffer.data(), buffer.size());
        // An empty non-blocking read ends this pass but keeps the stream; an error or zero bytes
        // means the child's end is closed, which also flushes the held partial line below.
        if (got.error == std::errc::resource_unavailable_try_again)
            break;
        if (got.error || got.bytes == 0) {
            output.Close();
            break;
        }
        partialLine.append(buffer.data(), got.bytes);
    }
    // Output that never ends its line must not grow without bound.
    SendLines(partialLine, !output.Valid() || partialLine.size() > MaxPartialLine);
}

std::chrono::milliseconds ChromiumProcess::CpuTime() const {
    std::chrono::milliseconds total{0};
    std::vector<Platform::Pid> tree{pid};
    for (const Platform::DescendantProcess& descendant : Platform::ProcessDescendants(pid))
        tree.push_back(descendant.id);
    for (const Platform::Pid member : tree)
        if (Platform::ProcessStatus status; !Platform::QueryProcessStatus(member, status))
            total += status.cpuTime;
    return total;
}

bool ChromiumProcess::HasExited() {
    // Reaping is tried only until it succeeds; a pid of 0 or less counts as ended, so a browser
    // never started or already stopped reads as exited.
    if (pid > 0 && !exited)
        exited = Platform::TryReapChild(pid);
    return pid <= 0 || exited;
}

void ChromiumProcess::Stop(DevToolsConnection* connection, std::chrono::milliseconds grace) {
    if (pid <= 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!HasExited() && std::chrono::steady_clock::now() < deadline) {
        // Replies still arriving and the browser's output are read while waiting, so the browser
        // is not left blocked writing to a full pipe.
        if (connection)
            connection->Discard();
        ForwardOutput();
        std::this_thread::sleep_for(StopStep);
    }
    // Renderers, zygotes and utilities share the browser's group; they usually end with it, and the group
    // signals settle the ones that do not.
    if (Platform::ProcessGroupExists(pid)) {
        Platform::SignalProcessGroup(pid, Platform::EndSignal::Terminate);
        if (!WaitForGroupEnd(TerminateWait)) {
            Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ChromiumProcess::Stop",
                "Chromium (pid %d) ignored SIGTERM; killing its process group", static_cast<int>(pid));
            Platform::SignalProcessGroup(pid, Platform::EndSignal::Kill);
            WaitForGroupEnd(TerminateWait);
        }
    }
    // Collects the browser if it ended under the signals and logs its last output before the
    // stream closes; pid 0 afterwards makes later Stop calls return at once.
    HasExited();
    ForwardOutput();
    output.Close();
    pid = 0;
}

bool ChromiumProcess::WaitForGroupEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Each turn reaps the browser if it has ended, then reports true once the group is gone or
        // false at the deadline.
        HasExited();
        if (!Platform::ProcessGroupExists(pid))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(StopStep);
    }
}

} // namespace Vantrel::Engine::Chromium
