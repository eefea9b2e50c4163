// New windows a page opens are never let run. The headless shell makes none (--block-new-web-contents);
// for builds that make them anyway, Chromium holds every new target until a debugger lets it go, and one
// opened by a page is stopped from fetching and scripting before it is let go and closed. That hold comes
// too late for the popup's document request about one time in ten.
#include "engine/chromium/ChromiumEngine.h"

#include "engine/chromium/JsonAccess.h"
#include "log/Log.h"

#include <memory>

namespace Vantrel::Engine::Chromium {

void ChromiumEngine::HoldNewTargets() {
    Json::Value params(Json::objectValue);
    params["autoAttach"] = true;
    params["waitForDebuggerOnStart"] = true;
    params["flatten"] = true;
    connection->Send("Target.setAutoAttach", params);
}

void ChromiumEngine::OnTargetAttached(const Json::Value& params) {
    const std::string session = StringMember(params, "sessionId");
    const Json::Value& info = Member(params, "targetInfo");
    if (session.empty() || !BoolMember(params, "waitingForDebugger"))
        return;
    const bool opened =
        !StringMember(info, "openerId").empty() || !StringMember(info, "openerFrameId").empty();
    if (!opened) {
        connection->Send("Runtime.runIfWaitingForDebugger", Json::objectValue, session);
        return;
    }
    StopPopup(session, StringMember(info, "targetId"));
}

// Closing a target that still waits would freeze its opener, so the popup is let go first, with every
// request held and scripts off, and closed once it runs.
void ChromiumEngine::StopPopup(const std::string& session, const std::string& targetId) {
    Log(LogLevel::Debug, "Vantrel::Engine::Chromium::ChromiumEngine::StopPopup", "closing popup %s",
        targetId.c_str());
    auto answersAwaited = std::make_shared<int>(2);
    auto release = [this, answersAwaited, session, targetId](const Json::Value&, const Json::Value&) {
        if (--*answersAwaited != 0 || !connection || !connection->IsOpen())
            return;
        connection->Send("Runtime.runIfWaitingForDebugger", Json::objectValue, session);
        Json::Value close(Json::objectValue);
        close["targetId"] = targetId;
        connection->Send("Target.closeTarget", close);
    };
    Json::Value pattern(Json::objectValue);
    pattern["urlPattern"] = "*";
    Json::Value fetch(Json::objectValue);
    fetch["patterns"].append(pattern);
    connection->Send("Fetch.enable", fetch, session, release);
    Json::Value scripts(Json::objectValue);
    scripts["value"] = true;
    connection->Send("Emulation.setScriptExecutionDisabled", scripts, session, release);
}

} // namespace Vantrel::Engine::Chromium
