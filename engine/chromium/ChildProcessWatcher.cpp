/*
 * Polls the process tree below a root on a thread of its own and hands each newly seen child's
 * command line to a handler. Scan remembers every process id it has seen. A child still showing
 * its parent's command line is held back until `patience` has passed, then reported as it is, and
 * reported once more when its command line changes. Ids missing from a scan are forgotten.
 */
#include "engine/chromium/ChildProcessWatcher.h"

#include "platform/ProcessTree.h"

#include <set>

namespace Vantrel::Engine::Chromium {

namespace {

// A fork that has not run its own program after this long is not about to; it is reported as it is.
constexpr std::chrono::milliseconds ForkPatience{1000};

} // namespace

std::vector<std::vector<std::string>> ChildProcessTracker::Scan(Platform::Pid root,
                                                                std::chrono::steady_clock::time_point now) {
    std::vector<std::vector<std::string>> launched;
    std::set<Platform::Pid> alive;
    for (const Platform::DescendantProcess& process : Platform::ProcessDescendants(root)) {
        alive.insert(process.id);
        // try_emplace keeps an existing entry, so `firstSeen` is the time of the first scan that
        // found this id.
        Seen& seen = known.try_emplace(process.id, Seen{false, false, now}).first->second;
        if (seen.reported && !seen.reportedAsParent)
            continue;
        std::vector<std::string> commandLine = Platform::ProcessCommandLine(process.id);
        if (commandLine.empty())
            continue; // gone already, or not readable yet
        const bool parentsCopy = commandLine == Platform::ProcessCommandLine(process.parent);
        // With 1000 ms patience, a fork first seen at t=0 is skipped until t=1000 ms, then
        // reported with reportedAsParent set.
        if (parentsCopy && (seen.reported || now - seen.firstSeen < patience))
            continue;
        seen.reported = true;
        seen.reportedAsParent = parentsCopy;
        launched.push_back(std::move(commandLine));
    }
    // A process id that comes back later belongs to a new process.
    std::erase_if(known, [&alive](const auto& entry) { return alive.count(entry.first) == 0; });
    return launched;
}

ChildProcessWatcher::ChildProcessWatcher(Platform::Pid watchedRoot, std::chrono::milliseconds pollInterval,
                                         LaunchHandler handler)
    : root(watchedRoot), interval(pollInterval), onLaunch(std::move(handler)),
      thread([this](std::stop_token stop) { Run(std::move(stop)); }) {}

ChildProcessWatcher::~ChildProcessWatcher() {
    thread.request_stop();
    thread.join();
}

void ChildProcessWatcher::Run(std::stop_token stop) {
    ChildProcessTracker tracker(ForkPatience);
    while (!stop.stop_requested()) {
        for (const std::vector<std::string>& commandLine :
             tracker.Scan(root, std::chrono::steady_clock::now()))
            onLaunch(commandLine);
        std::unique_lock lock(wakeLock);
        // The predicate is never true, so the wait ends only when the interval runs out or a stop
        // is requested.
        wake.wait_for(lock, stop, interval, [] { return false; });
    }
}

} // namespace Vantrel::Engine::Chromium
