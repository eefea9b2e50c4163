/*
 * Starts a pelto process, connects to it, and ends it by asking it to terminate before killing it.
 * Start undoes itself through Stop when connecting fails. Stop returns the session to having no
 * process, so a later Stop or the destructor does nothing.
 */
#include "tools/host/PeltoSession.h"

namespace Vantrel::Tools {

using namespace std::chrono_literals;

bool PeltoSession::Start(const std::string& binary, const std::vector<std::string>& arguments,
                         std::string& error) {
    if (const std::error_code failure = Sdk::PeltoProcess::Start(binary, arguments, process)) {
        error = "could not start pelto at " + binary + ": " + failure.message();
        return false;
    }
    // When connecting fails, an immediate exit check and pelto's own start-failure text pick the
    // most specific message: first pelto's reason, then its exit code, then the connection error.
    if (const std::error_code failure = Sdk::PeltoConnection::Connect(process.ProcessId(), 10s, connection)) {
        const std::optional<Sdk::ProcessExit> exit = process.WaitForExit(0ms);
        const std::string reason = process.StartFailure();
        if (!reason.empty())
            error = "pelto could not start: " + reason;
        else
            error =
                exit ? "pelto exited with " + std::to_string(exit->exitCode) + " before it could be reached"
                     : "could not connect to pelto: " + failure.message();
        Stop();
        return false;
    }
    return true;
}

std::optional<Sdk::ProcessExit> PeltoSession::Stop() {
    // A process id of 0 means there is no process to end.
    if (process.ProcessId() == 0)
        return std::nullopt;
    // pelto closes its browsers and its engine before it exits; a kill would leave that to the watchdogs.
    if (connection && !process.WaitForExit(0ms))
        connection->TerminateApp();
    // pelto gets 15 s to exit. An empty result means it had to be killed.
    std::optional<Sdk::ProcessExit> exit = process.WaitForExit(15s);
    if (!exit)
        process.Kill();
    connection.reset();
    process = Sdk::PeltoProcess{};
    return exit;
}

} // namespace Vantrel::Tools
