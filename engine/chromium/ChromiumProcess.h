// The Chromium browser process: started with the debugging pipe in a process group of its own, its output
// sent to the log, and ended together with everything it started.
#pragma once

#include "engine/chromium/DevToolsConnection.h"
#include "platform/Process.h"

#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace Vantrel::Engine::Chromium {

class ChromiumProcess {
public:
    ChromiumProcess() = default;
    /// Ends the process tree if Stop did not.
    ~ChromiumProcess();
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;

    /// Starts `binary` with `arguments`, the `environment` entries ("NAME=value") added to ours, and the
    /// debugging pipe on its descriptors 3 and 4; on success `connection` talks to it.
    std::error_code Start(const std::string& binary, const std::vector<std::string>& arguments,
                          std::unique_ptr<DevToolsConnection>& connection,
                          const std::vector<std::string>& environment = {});

    /// Sends what Chromium wrote to its standard output and error to the log at DEBUG, line by line.
    void ForwardOutput();

    /// True once the browser process has ended; collects it.
    bool HasExited();

    /// Processor time the browser process and every living process below it have used.
    std::chrono::milliseconds CpuTime() const;

    /// Ends the process tree. Waits up to `grace` for the browser to end by itself (after Browser.close),
    /// reading and dropping what `connection` still delivers, then terminates and finally kills the group.
    void Stop(DevToolsConnection* connection, std::chrono::milliseconds grace);

    /// The browser process's id, also the id of its process group; 0 before Start.
    Platform::Pid Id() const { return pid; }

private:
    bool WaitForGroupEnd(std::chrono::milliseconds limit);

    Platform::Pid pid = 0;
    bool exited = false;
    Platform::StreamHandle output;
    std::string partialLine;
};

} // namespace Vantrel::Engine::Chromium
