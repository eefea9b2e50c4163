// What the page reports back: navigations, loads and dialogs; and the end of the browser.
#include "engine/chromium/ChromiumBrowser.h"

#include "engine/BoundedJson.h"
#include "engine/chromium/JsonAccess.h"
#include "engine/chromium/NetError.h"
#include "log/Log.h"

namespace Vantrel::Engine::Chromium {

namespace {

// Answers one JavaScript dialog of a page, once; later answers are ignored.
class DialogCallback : public CefJSDialogCallback {
public:
    explicit DialogCallback(CefRefPtr<ChromiumBrowser> owner) : browser(std::move(owner)) {}

    void Continue(bool success, const CefString& userInput) override {
        if (browser)
            browser->AnswerDialog(success, userInput.ToString());
        browser = nullptr;
    }

private:
    CefRefPtr<ChromiumBrowser> browser;
    IMPLEMENT_REFCOUNTING(DialogCallback);
};

cef_jsdialog_type_t DialogType(const std::string& type) {
    if (type == "confirm")
        return JSDIALOGTYPE_CONFIRM;
    return type == "prompt" ? JSDIALOGTYPE_PROMPT : JSDIALOGTYPE_ALERT;
}

// A composition report is small; one far larger than the longest composition a host could send is refused.
constexpr std::size_t MaxCompositionReport = 1 << 20;

bool ParseReport(const std::string& text, Json::Value& out) {
    out = BoundedJsonReader({MaxCompositionReport, PageJsonDepth}).Read(text).value;
    return out.isObject();
}

// The engine reports errors by their short name, as Chromium's net::ErrorToShortString does.
std::string ShortErrorName(const std::string& errorText) {
    return errorText.starts_with("net::") ? errorText.substr(5) : errorText;
}

} // namespace

void ChromiumBrowser::HandleEvent(const std::string& session, const std::string& method,
                                  const Json::Value& params) {
    if (state != State::Live && state != State::SettingUp)
        return;
    const bool pageSession = session == sessionId;
    if (pageSession)
        problems.Follow(window, method, params);
    if (bindings.HandleEvent(session, method, params, *this, mainFrameId) ||
        FollowFrames(session, method, params))
        return;
    if (!pageSession) {
        // The host answers the main frame's dialogs only; one of a frame in a process of its own would hold
        // that frame for good, so it is dismissed.
        if (method == "Page.javascriptDialogOpening") {
            Json::Value dismiss(Json::objectValue);
            dismiss["accept"] = false;
            SessionCommand(session, "Page.handleJavaScriptDialog", dismiss);
        }
        return;
    }
    if (method == "Page.frameNavigated")
        OnFrameNavigated(Member(params, "frame"));
    else if (method == "Page.navigatedWithinDocument")
        OnNavigatedWithinDocument(params);
    else if (method == "Page.loadEventFired")
        OnLoadEventFired();
    else if (method == "Network.requestWillBeSent")
        OnRequestWillBeSent(params);
    else if (method == "Network.responseReceived")
        OnResponseReceived(params);
    else if (method == "Network.loadingFailed")
        OnLoadingFailed(params);
    else if (method == "Page.javascriptDialogOpening")
        OnDialogOpening(params);
    else if (method == "Page.windowOpen")
        OnWindowOpen(params);
    else if (method == "Page.frameRequestedNavigation")
        OnNavigationRequested(params);
}

void ChromiumBrowser::OnFrameNavigated(const Json::Value& frame) {
    if (!StringMember(frame, "parentId").empty())
        return;
    mainFrameId = StringMember(frame, "id");
    committedLoaderId = StringMember(frame, "loaderId");
    // A failed load commits Chromium's error page; the address stays the one that failed.
    const std::string unreachableUrl = StringMember(frame, "unreachableUrl");
    const bool showingErrorPage = !unreachableUrl.empty();
    const std::string url = showingErrorPage ? unreachableUrl : StringMember(frame, "url");
    mainFrame->SetURL(url);
    if (CefRefPtr<CefDisplayHandler> handler = client->GetDisplayHandler())
        handler->OnAddressChange(this, mainFrame, url);
    loadStartReported = !showingErrorPage && state == State::Live;
    if (loadStartReported)
        if (CefRefPtr<CefLoadHandler> handler = client->GetLoadHandler())
            handler->OnLoadStart(this, mainFrame, 0);
}

void ChromiumBrowser::OnNavigatedWithinDocument(const Json::Value& params) {
    if (StringMember(params, "frameId") != mainFrameId)
        return;
    const std::string url = StringMember(params, "url");
    mainFrame->SetURL(url);
    if (CefRefPtr<CefDisplayHandler> handler = client->GetDisplayHandler())
        handler->OnAddressChange(this, mainFrame, url);
}

// The blank document's load may end after set-up (the full Chromium is slower to say so): it was never
// started for the host, so it does not end for it either.
void ChromiumBrowser::OnLoadEventFired() {
    if (!loadStartReported || state != State::Live)
        return;
    const int status = respondedRequestId == committedLoaderId ? documentStatus : 0;
    if (CefRefPtr<CefLoadHandler> handler = client->GetLoadHandler())
        handler->OnLoadEnd(this, mainFrame, status);
}

// A navigation's document request carries the navigation's loader id as its request id.
void ChromiumBrowser::OnRequestWillBeSent(const Json::Value& params) {
    if (StringMember(params, "type") != "Document" || StringMember(params, "frameId") != mainFrameId)
        return;
    documentRequestId = StringMember(params, "requestId");
    documentUrl = StringMember(Member(params, "request"), "url");
}

void ChromiumBrowser::OnResponseReceived(const Json::Value& params) {
    if (StringMember(params, "type") != "Document" || StringMember(params, "requestId") != documentRequestId)
        return;
    respondedRequestId = documentRequestId;
    documentStatus = IntMember(Member(params, "response"), "status");
}

void ChromiumBrowser::OnLoadingFailed(const Json::Value& params) {
    const std::string requestId = StringMember(params, "requestId");
    if (requestId.empty() || requestId != documentRequestId)
        return;
    ReportLoadError(StringMember(params, "errorText"), documentUrl, requestId);
}

// Both the failed request and the reply to Page.navigate tell of the same failure; the first one counts.
void ChromiumBrowser::ReportLoadError(const std::string& reportedError, const std::string& url,
                                      const std::string& requestId) {
    if (!requestId.empty() && requestId == reportedErrorRequestId)
        return;
    reportedErrorRequestId = requestId;
    const std::string errorText = NavigationError(url, reportedError);
    const int code = NetErrorCode(errorText);
    // The frame shows the address that failed, as it will once the error page commits; an aborted load
    // leaves the page where it was.
    if (code != NetErrorAborted)
        mainFrame->SetURL(url);
    if (state != State::Live)
        return;
    if (CefRefPtr<CefLoadHandler> handler = client->GetLoadHandler())
        handler->OnLoadError(this, mainFrame, code, ShortErrorName(errorText), url);
}

void ChromiumBrowser::OnDialogOpening(const Json::Value& params) {
    // Nobody can answer a leave-page question here; leaving lets closes and navigations go on.
    const std::string type = StringMember(params, "type");
    if (type == "beforeunload") {
        AnswerDialog(true, {});
        return;
    }
    CefRefPtr<CefJSDialogCallback> callback(new DialogCallback(this));
    bool suppress = false;
    CefRefPtr<CefJSDialogHandler> handler = client->GetJSDialogHandler();
    const bool handled =
        handler && handler->OnJSDialog(this, StringMember(params, "url"), DialogType(type),
                                       StringMember(params, "message"), StringMember(params, "defaultPrompt"),
                                       callback, suppress);
    // Without an answer to come the dialog is dismissed at once, as no dialog of ours can be shown.
    if (!handled)
        callback->Continue(false, CefString());
}

void ChromiumBrowser::AnswerDialog(bool accept, const std::string& promptText) {
    Json::Value params(Json::objectValue);
    params["accept"] = accept;
    params["promptText"] = promptText;
    Command("Page.handleJavaScriptDialog", params);
}

void ChromiumBrowser::OnCompositionBounds(const BindingCall& call) {
    // A frame below the main one measures in its own coordinates, which are not the view's.
    if (!call.mainFrame || state != State::Live)
        return;
    Json::Value report;
    const Json::Value* bounds = nullptr;
    if (ParseReport(call.payload, report))
        bounds = &Member(report, "bounds");
    if (!bounds || !bounds->isArray()) {
        Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ChromiumBrowser::OnCompositionBounds",
            "browser %d: composition report of %zu bytes dropped", identifier, call.payload.size());
        return;
    }
    RectList rects;
    rects.reserve(bounds->size());
    for (const Json::Value& box : *bounds) {
        const auto at = [&box](Json::ArrayIndex index) {
            return box.isArray() && box.size() == 4 && box[index].isInt() ? box[index].asInt() : 0;
        };
        rects.push_back(CefRect{at(0), at(1), at(2), at(3)});
    }
    const CefRange range{IntMember(report, "from", -1), IntMember(report, "to", -1)};
    if (CefRefPtr<CefRenderHandler> handler = client->GetRenderHandler())
        handler->OnImeCompositionRangeChanged(this, range, rects);
}

void ChromiumBrowser::FinishClose() {
    if (state == State::Closed)
        return;
    // The state stays as it is through the callbacks, so the host is still there in OnBeforeClose.
    if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler()) {
        CefRefPtr<ChromiumBrowser> self(this);
        if (state == State::Live) {
            handler->DoClose(self);
            handler->OnBeforeClose(self);
        } else {
            handler->OnCreateFailed(window);
        }
    }
    Detach();
}

void ChromiumBrowser::Detach() {
    state = State::Closed;
    connection = nullptr;
    capture->Stop();
    // Waiting commands hold replies that keep this browser alive; a closed browser sends nothing more.
    refusedCommands.clear();
    frames.clear();
    frameSessions.clear();
    mainFrame->Detach();
}

} // namespace Vantrel::Engine::Chromium
