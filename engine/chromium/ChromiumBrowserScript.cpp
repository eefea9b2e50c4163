// Process messages of a Chromium browser: the page's renderer and pelto share one process here, so a
// message to the main process is handed to the client at once, and a script request for the renderer is
// evaluated in the addressed frame's document over the session that speaks for that frame.
#include "engine/chromium/ChromiumBrowser.h"

#include "engine/CefApp.h"
#include "engine/ScriptMessages.h"
#include "engine/chromium/EvaluationResult.h"
#include "engine/chromium/JsonAccess.h"
#include "log/Log.h"

namespace Vantrel::Engine::Chromium {

void ChromiumBrowser::DeliverProcessMessage(const std::string& frameId, CefProcessId target,
                                            CefRefPtr<CefProcessMessage> message) {
    if (state == State::Closed)
        return;
    if (target == PID_BROWSER) {
        client->OnProcessMessageReceived(this, FrameOf(frameId), PID_RENDERER, message);
        return;
    }
    const std::string name = message->GetName().ToString();
    Log(LogLevel::Verbose, "Vantrel::Engine::Chromium::ChromiumBrowser::DeliverProcessMessage",
        "received message: %s", name.c_str());
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    if (name == ExecuteJsRequest && arguments->GetSize() == 2)
        RunScriptRequest(frameId, arguments->GetString(0).ToString(), arguments->GetInt(1));
}

// The request belongs to the document shown when it was made: it runs in that document's context, and
// fails (is answered with the error) when the document has gone in between, never running in the next one.
// Evaluation is asynchronous, so a page stuck in a dialog or a loop delays only its own answer.
void ChromiumBrowser::RunScriptRequest(const std::string& frameId, const std::string& code, int requestId) {
    CefRefPtr<ChromiumBrowser> self(this);
    CefRefPtr<CefFrame> frame = FrameOf(frameId);
    auto answer = [self, frame, requestId](const EvaluationOutcome& outcome) {
        if (self->state == State::Live)
            self->client->OnProcessMessageReceived(
                self, frame, PID_RENDERER, MakeScriptResult(outcome.success, outcome.text, requestId));
    };
    const ScriptContext context = bindings.DefaultContext(frameId.empty() ? mainFrameId : frameId);
    if (context.id == 0 || state != State::Live) {
        CefPostTask(TID_UI, [answer] { answer({false, "the page has no document to run the script in"}); });
        return;
    }
    Json::Value params(Json::objectValue);
    params["expression"] = code;
    params["contextId"] = context.id;
    params["objectGroup"] = ScriptObjectGroup;
    const std::string session = context.sessionId;
    SessionCommand(
        session, "Runtime.evaluate", params,
        [self, session, answer](const Json::Value& result, const Json::Value& error) {
            // Objects are only read for their kind; their handles are let go at once.
            if (!Member(Member(result, "result"), "objectId").isNull() ||
                !Member(Member(Member(result, "exceptionDetails"), "exception"), "objectId").isNull()) {
                Json::Value group(Json::objectValue);
                group["objectGroup"] = ScriptObjectGroup;
                self->SessionCommand(session, "Runtime.releaseObjectGroup", group);
            }
            answer(ReadEvaluation(result, error));
        });
}

} // namespace Vantrel::Engine::Chromium
