// Notices the processes Chromium starts, so the application hears of each child as it would from an engine
// that launched them itself.
#pragma once

#include "platform/Process.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Vantrel::Engine::Chromium {

/// Tells processes that newly appeared below a root from those already reported. A process that has just
/// forked still shows its parent's command line until it runs its own program (or, in a zygote's child,
/// retitles itself), so it is reported once its command line differs from its parent's, or after `patience`
/// as it is; one reported as its parent's copy is reported again once it runs its own program (a zygote's
/// child slow to retitle under load would otherwise never be seen as the renderer it becomes).
class ChildProcessTracker {
public:
    explicit ChildProcessTracker(std::chrono::milliseconds forkPatience) : patience(forkPatience) {}

    /// Looks at the descendants of `root` now; returns the command lines of those to report, in tree order.
    std::vector<std::vector<std::string>> Scan(Platform::Pid root, std::chrono::steady_clock::time_point now);

private:
    struct Seen {
        bool reported = false;
        bool reportedAsParent = false;
        std::chrono::steady_clock::time_point firstSeen;
    };

    std::chrono::milliseconds patience;
    std::map<Platform::Pid, Seen> known;
};

/// Runs a tracker on a thread of its own and calls `onLaunch` there for each new child.
class ChildProcessWatcher {
public:
    using LaunchHandler = std::function<void(const std::vector<std::string>& commandLine)>;

    ChildProcessWatcher(Platform::Pid root, std::chrono::milliseconds interval, LaunchHandler onLaunch);
    /// Stops and joins the thread.
    ~ChildProcessWatcher();
    ChildProcessWatcher(const ChildProcessWatcher&) = delete;
    ChildProcessWatcher& operator=(const ChildProcessWatcher&) = delete;

private:
    void Run(std::stop_token stop);

    const Platform::Pid root;
    const std::chrono::milliseconds interval;
    LaunchHandler onLaunch;
    std::mutex wakeLock;
    std::condition_variable_any wake;
    std::jthread thread;
};

} // namespace Vantrel::Engine::Chromium
