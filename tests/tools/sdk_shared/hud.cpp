// The game's HUD module: the pelto SDK linked into a shared object.
#include <sdk/PeltoConnection.h>
#include <sdk/PeltoProcess.h>

#include <chrono>
#include <memory>
#include <string>

// True when pelto at `pelto` started and could be reached; else `reason` says why.
bool HudStartPelto(const char* pelto, std::string& reason) {
    using namespace std::chrono_literals;
    Vantrel::Sdk::PeltoProcess process;
    if (const std::error_code error = Vantrel::Sdk::PeltoProcess::Start(pelto, {}, process)) {
        reason = error.message();
        return false;
    }
    std::unique_ptr<Vantrel::Sdk::PeltoConnection> connection;
    if (Vantrel::Sdk::PeltoConnection::Connect(process.ProcessId(), 10s, connection)) {
        reason = process.StartFailure();
        return false;
    }
    connection->TerminateApp();
    return process.WaitForExit(15s).has_value();
}
