// pelto as a command-line host runs it: started, connected, and ended politely whatever happens.
#pragma once

#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::Tools {

/// One pelto process and the connection to it. Ending the session (Stop or the destructor) sends the
/// terminate command and waits for pelto to take its engine down, killing it only when it does not.
class PeltoSession {
public:
    PeltoSession() = default;
    ~PeltoSession() { Stop(); }
    PeltoSession(const PeltoSession&) = delete;
    PeltoSession& operator=(const PeltoSession&) = delete;

    /// Starts `binary` with `arguments` and connects to it; on failure sets `error` to one line.
    bool Start(const std::string& binary, const std::vector<std::string>& arguments, std::string& error);

    Sdk::PeltoConnection& Connection() { return *connection; }
    /// The pelto process's id; 0 when there is none.
    std::uint32_t ProcessId() const { return process.ProcessId(); }

    /// Ends pelto; its exit, or empty when there was none to end or it had to be killed.
    std::optional<Sdk::ProcessExit> Stop();

private:
    Sdk::PeltoProcess process;
    std::unique_ptr<Sdk::PeltoConnection> connection;
};

} // namespace Vantrel::Tools
