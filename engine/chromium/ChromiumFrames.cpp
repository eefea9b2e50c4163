// The frames below a browser's main frame. Chromium speaks for most of them over the page's session; a frame
// whose document runs in a process of its own (a cross-site frame under site isolation) is a target of its
// own, held at its start until the page's bindings are installed in it, and then followed over its session.
#include "engine/chromium/ChromiumBrowser.h"

#include "engine/chromium/JsonAccess.h"
#include "log/Log.h"

#include <algorithm>

namespace Vantrel::Engine::Chromium {

// The main frame holds its own URL; any other frame reads its record in the browser, so a frame
// that has been forgotten, or one without a browser, answers with an empty string.
CefString ChromiumFrame::GetURL() {
    if (IsMain())
        return url;
    return browser ? browser->FrameUrl(frameId) : std::string();
}

// The main frame navigates the whole browser; a frame below it goes through NavigateFrame, which
// does nothing for a frame id it has no record of.
void ChromiumFrame::LoadURL(const CefString& newUrl) {
    if (!browser)
        return;
    if (IsMain())
        browser->NavigateTo(newUrl.ToString());
    else
        browser->NavigateFrame(frameId, newUrl.ToString());
}

// The script URL and start line are ignored. A frame below the main one runs the code in its
// default script context, so the call is dropped when that frame has no document yet.
void ChromiumFrame::ExecuteJavaScript(const CefString& code, const CefString&, int) {
    if (!browser)
        return;
    if (IsMain())
        browser->Evaluate(code.ToString());
    else
        browser->EvaluateInFrame(frameId, code.ToString());
}

// Nothing is sent without a browser or with a null message; the frame's id tells the browser which
// frame the message is for.
void ChromiumFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
    if (browser && message)
        browser->DeliverProcessMessage(frameId, target, std::move(message));
}

// An empty session is never owned, so an empty argument cannot match an empty `sessionId`. Only
// the page's session and the sessions of attached frame targets count.
bool ChromiumBrowser::OwnsSession(const std::string& session) const {
    return !session.empty() && (session == sessionId || std::find(frameSessions.begin(), frameSessions.end(),
                                                                  session) != frameSessions.end());
}

// The main frame comes first, then every recorded frame in record order.
void ChromiumBrowser::GetFrameIdentifiers(std::vector<CefString>& identifiers) {
    identifiers = {mainFrameId};
    for (const FrameRecord& frame : frames)
        identifiers.emplace_back(frame.id);
}

// An id with no record yields null here, whereas FrameOf would make a frame object for any id.
CefRefPtr<CefFrame> ChromiumBrowser::GetFrameByIdentifier(const CefString& frameIdentifier) {
    const std::string frameId = frameIdentifier.ToString();
    if (frameId == mainFrameId)
        return mainFrame;
    const bool known = std::any_of(frames.begin(), frames.end(),
                                   [&frameId](const FrameRecord& frame) { return frame.id == frameId; });
    return known ? FrameOf(frameId) : nullptr;
}

// An empty id or the main id gives the one main frame object. Any other id gets a new frame object
// on each call, without a check that the frame is recorded.
CefRefPtr<CefFrame> ChromiumBrowser::FrameOf(const std::string& frameId) {
    if (frameId.empty() || frameId == mainFrameId)
        return mainFrame;
    return new ChromiumFrame(CefRefPtr<CefBrowser>(this), this, frameId);
}

// Empty both for an unknown frame and for a recorded frame whose URL has not been reported yet.
std::string ChromiumBrowser::FrameUrl(const std::string& frameId) const {
    const auto frame = std::find_if(frames.begin(), frames.end(),
                                    [&frameId](const FrameRecord& record) { return record.id == frameId; });
    return frame == frames.end() ? std::string() : frame->url;
}

// The page's session goes through Command. A child session goes straight to the connection, but
// only while there is one, the browser is not closed and the session is owned. Otherwise the
// command is dropped and `onReply` is never called.
void ChromiumBrowser::SessionCommand(const std::string& session, std::string_view method,
                                     const Json::Value& params, DevToolsConnection::ReplyHandler onReply) {
    if (session == sessionId)
        Command(method, params, std::move(onReply));
    else if (connection && state != State::Closed && OwnsSession(session))
        connection->Send(method, params, session, std::move(onReply));
}

// The expression runs in one execution context, sent over the session that context belongs to.
void ChromiumBrowser::EvaluateIn(const ScriptContext& context, const std::string& code) {
    Json::Value params(Json::objectValue);
    params["expression"] = code;
    params["contextId"] = context.id;
    SessionCommand(context.sessionId, "Runtime.evaluate", params);
}

void ChromiumBrowser::EvaluateInFrame(const std::string& frameId, const std::string& code) {
    const ScriptContext context = bindings.DefaultContext(frameId);
    // A context id of 0 means that no script context has been recorded for the frame.
    if (context.id == 0) {
        Log(LogLevel::Debug, "Vantrel::Engine::Chromium::ChromiumBrowser::EvaluateInFrame",
            "browser %d: frame %s has no document to run a script in", identifier, frameId.c_str());
        return;
    }
    EvaluateIn(context, code);
}

// The frame's recorded session is used, so a frame in a process of its own is navigated over its
// own session.
void ChromiumBrowser::NavigateFrame(const std::string& frameId, const std::string& url) {
    const auto frame = std::find_if(frames.begin(), frames.end(),
                                    [&frameId](const FrameRecord& record) { return record.id == frameId; });
    if (frame == frames.end())
        return;
    Json::Value params(Json::objectValue);
    params["url"] = url;
    params["frameId"] = frameId;
    SessionCommand(frame->sessionId, "Page.navigate", params);
}

// New frame targets wait for pelto before their first script runs, so that their documents find the bindings.
void ChromiumBrowser::HoldFrameTargets(const std::string& session, DevToolsConnection::ReplyHandler onReply) {
    // With `flatten`, child sessions share this connection and are addressed by session id.
    // `waitForDebuggerOnStart` keeps each new target paused until Runtime.runIfWaitingForDebugger,
    // which OnTargetAttached sends.
    Json::Value params(Json::objectValue);
    params["autoAttach"] = true;
    params["waitForDebuggerOnStart"] = true;
    params["flatten"] = true;
    SessionCommand(session, "Target.setAutoAttach", params, std::move(onReply));
}

// Returns true when the event was handled here, and false so that the caller handles the rest, the
// main frame's navigation among them. Each frame record takes the session that last reported it.
bool ChromiumBrowser::FollowFrames(const std::string& session, const std::string& method,
                                   const Json::Value& params) {
    if (method == "Page.frameAttached") {
        RecordFrame(StringMember(params, "frameId"), StringMember(params, "parentFrameId")).sessionId =
            session;
    } else if (method == "Page.frameNavigated") {
        const Json::Value& frame = Member(params, "frame");
        const std::string parentId = StringMember(frame, "parentId");
        // Only the main frame comes without a parent id.
        if (parentId.empty())
            return false;
        FrameRecord& record = RecordFrame(StringMember(frame, "id"), parentId);
        record.url = StringMember(frame, "url");
        record.sessionId = session;
    } else if (method == "Page.frameDetached") {
        // A frame that swaps into another process lives on; its new target says so.
        if (StringMember(params, "reason") != "swap")
            ForgetFrame(StringMember(params, "frameId"));
    } else if (method == "Page.frameStoppedLoading" && StringMember(params, "frameId") != mainFrameId) {
        // The main frame's load is left to its load event.
        OnSubFrameLoaded(StringMember(params, "frameId"));
    } else if (method == "Target.attachedToTarget") {
        OnTargetAttached(session, params);
    } else if (method == "Target.detachedFromTarget") {
        // Here `session` is the parent's; the child's session is the one named in the params.
        OnTargetDetached(StringMember(params, "sessionId"));
    } else {
        return false;
    }
    return true;
}

// The main frame's load ends with its load event; a frame below it when it stops loading, as a frame in a
// process of its own has no other report of its load.
void ChromiumBrowser::OnSubFrameLoaded(const std::string& frameId) {
    // Nothing is reported for frames with no record or while the browser is not Live. The client
    // may have no load handler, and no HTTP status is known, so 0 is passed.
    const bool known = std::any_of(frames.begin(), frames.end(),
                                   [&frameId](const FrameRecord& frame) { return frame.id == frameId; });
    if (!known || state != State::Live)
        return;
    if (CefRefPtr<CefLoadHandler> handler = client->GetLoadHandler())
        handler->OnLoadEnd(this, FrameOf(frameId), 0);
}

// Finds the record or adds one. An existing record keeps its first parent, and the `parentId`
// argument is then unused. The returned reference stays valid only until `frames` next grows.
ChromiumBrowser::FrameRecord& ChromiumBrowser::RecordFrame(const std::string& frameId,
                                                           const std::string& parentId) {
    const auto found = std::find_if(frames.begin(), frames.end(),
                                    [&frameId](const FrameRecord& record) { return record.id == frameId; });
    if (found != frames.end())
        return *found;
    // A new record starts with no URL and no session.
    frames.push_back({frameId, parentId, {}, {}});
    return frames.back();
}

// A frame goes with the frames below it.
void ChromiumBrowser::ForgetFrame(const std::string& frameId) {
    // The list grows while it is read, so it is walked by index. For A with child B and grandchild
    // C: gone=[A], then index 0 adds B, index 1 adds C, index 2 adds nothing, and all three are
    // erased.
    std::vector<std::string> gone{frameId};
    for (std::size_t next = 0; next < gone.size(); ++next)
        for (const FrameRecord& frame : frames)
            if (frame.parentId == gone[next])
                gone.push_back(frame.id);
    std::erase_if(frames, [&gone](const FrameRecord& frame) {
        return std::find(gone.begin(), gone.end(), frame.id) != gone.end();
    });
}

void ChromiumBrowser::OnTargetAttached(const std::string& session, const Json::Value& params) {
    const std::string child = StringMember(params, "sessionId");
    const Json::Value& info = Member(params, "targetInfo");
    // A child target without a session id, or with no connection, is ignored.
    if (child.empty() || !connection)
        return;
    // Workers and the like are let go and left alone.
    if (StringMember(info, "type") != "iframe") {
        // A target of any other type was paused by waitForDebuggerOnStart, so it is resumed before
        // being detached through the parent's session.
        connection->Send("Runtime.runIfWaitingForDebugger", Json::objectValue, child);
        Json::Value detach(Json::objectValue);
        detach["sessionId"] = child;
        SessionCommand(session, "Target.detachFromTarget", detach);
        return;
    }
    // The session must be owned before HoldFrameTargets, whose SessionCommand would otherwise drop
    // the command.
    frameSessions.push_back(child);
    Log(LogLevel::Debug, "Vantrel::Engine::Chromium::ChromiumBrowser::OnTargetAttached",
        "browser %d: frame %s runs in a process of its own", identifier,
        StringMember(info, "targetId").c_str());
    // A frame target's id is its frame's id.
    FrameRecord& frame = RecordFrame(StringMember(info, "targetId"), StringMember(info, "parentFrameId"));
    // The record is keyed by the target id.
    frame.sessionId = child;
    // An empty URL in the target info keeps any URL already recorded.
    if (const std::string url = StringMember(info, "url"); !url.empty())
        frame.url = url;
    // Replies are ignored; only errors are logged.
    const auto logError = [](const Json::Value&, const Json::Value& error) {
        if (!error.isNull())
            Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ChromiumBrowser::OnTargetAttached",
                "setting up a frame failed: %s", StringMember(error, "message").c_str());
    };
    // One session runs its commands in order: everything is in place before the frame's script runs.
    connection->Send("Page.enable", Json::objectValue, child, logError);
    connection->Send("Runtime.enable", Json::objectValue, child, logError);
    // Every binding the page has is installed before the frame's first script runs.
    for (const PageBinding& binding : bindings.All())
        for (const auto& [method, bindingParams] : PageBindings::InstallCommands(binding, false))
            connection->Send(method, bindingParams, child, logError);
    // Frames below this one are held in turn.
    HoldFrameTargets(child, logError);
    // Resuming comes last, after every setup command on this session.
    connection->Send("Runtime.runIfWaitingForDebugger", Json::objectValue, child, logError);
}

void ChromiumBrowser::OnTargetDetached(const std::string& childSession) {
    // A session that is not a frame target's is ignored.
    if (std::erase(frameSessions, childSession) == 0)
        return;
    bindings.ForgetSession(childSession);
    // The ids are gathered first because ForgetFrame erases from `frames`, which must not happen
    // while it is being iterated.
    std::vector<std::string> gone;
    for (const FrameRecord& frame : frames)
        if (frame.sessionId == childSession)
            gone.push_back(frame.id);
    for (const std::string& frameId : gone)
        ForgetFrame(frameId);
}

} // namespace Vantrel::Engine::Chromium
