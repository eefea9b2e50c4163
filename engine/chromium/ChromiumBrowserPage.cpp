// What the page reports back: navigations, loads, dialogs and frames; and the end of the browser.
#include "engine/chromium/ChromiumBrowser.h"

#include "engine/BoundedJson.h"
#include "engine/chromium/JsonAccess.h"
#include "engine/chromium/NetError.h"
#include "log/Log.h"

#include <cstring>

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
    showingErrorPage = !unreachableUrl.empty();
    const std::string url = showingErrorPage ? unreachableUrl : StringMember(frame, "url");
    mainFrame->SetURL(url);
    if (CefRefPtr<CefDisplayHandler> handler = client->GetDisplayHandler())
        handler->OnAddressChange(this, mainFrame, url);
    if (!showingErrorPage && state == State::Live)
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

void ChromiumBrowser::OnLoadEventFired() {
    if (showingErrorPage || state != State::Live)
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

void ChromiumBrowser::QueueFrame(std::string_view imageBase64, const Json::Value& params) {
    // A screencast frame: the page is changing, so a capture at rest waits until it stops. Only input arms
    // another capture: the frame Chromium sends after a capture of its own must not lead to the next one.
    if (options.frameSource == FrameSource::Screencast)
        lastActivity = std::chrono::steady_clock::now();
    queuedImage.assign(imageBase64);
    frameQueued = true;
    queuedTiming.received = std::chrono::steady_clock::now();
    queuedTiming.swapped = NumberMember(Member(params, "metadata"), "timestamp");
}

// A repaint decodes the last image again: with frames decoded straight into the client's memory, no copy
// of the last frame's pixels is kept.
void ChromiumBrowser::PaintPendingFrame() {
    if (state != State::Live || (!frameQueued && !repaintWanted) || queuedImage.empty())
        return;
    if (frameQueued)
        paintedTiming = queuedTiming;
    frameQueued = false;
    repaintWanted = false;
    Paint(queuedImage);
}

// One request at a time: Chromium refuses a second while a frame is pending. A request that fails (the page
// is changing documents) or brings no image is followed by the next one a pass later.
// A screenshot makes Chromium draw and capture the whole view even when nothing changed, so once an image
// repeats the last one, frames are asked for without one until Chromium reports damage. Damage lingers for
// one frame after it was drawn, so the frame after a capture always reports some: only later damage is the
// page's. A page still for a second, with no input either, is asked less often: a change then shows within
// a few frames, as with the screencast, while the page costs Chromium next to nothing. Its first request at
// rest captures once more, so that a change whose damage was ever taken for a capture's own is shown all
// the same, a second later at most.
void ChromiumBrowser::RequestFrame() {
    if (options.frameSource == FrameSource::Screencast) {
        CaptureAtRest();
        return;
    }
    constexpr std::chrono::microseconds FrameInterval{16667};
    constexpr std::chrono::milliseconds RestingInterval{50};
    constexpr std::chrono::seconds RestAfter{1};
    const auto now = std::chrono::steady_clock::now();
    const bool resting = pageStill && now >= lastActivity + RestAfter;
    const std::chrono::microseconds interval = resting ? RestingInterval : FrameInterval;
    if (options.frameSource != FrameSource::BeginFrame || state != State::Live || frameRequested ||
        !connection || now < frameRequestedAt + interval)
        return;
    Json::Value params(Json::objectValue);
    params["interval"] = std::chrono::duration<double, std::milli>(interval).count();
    const bool capture = !pageStill || (resting && !checkedAtRest);
    if (capture)
        params["screenshot"] = ScreenshotParams(options);
    frameRequested = true;
    frameRequestedAt = now;
    CefRefPtr<ChromiumBrowser> self(this);
    connection->Send("HeadlessExperimental.beginFrame", params, sessionId,
                     [self, capture](const Json::Value& result, const Json::Value& error) {
                         self->frameRequested = false;
                         if (!error.isNull() || self->state != State::Live)
                             return;
                         if (!capture) {
                             if (BoolMember(result, "hasDamage") && !self->captureEchoes)
                                 self->PageChanged();
                             self->captureEchoes = false;
                             return;
                         }
                         self->captureEchoes = true;
                         const std::string image = StringMember(result, "screenshotData");
                         if (image.empty())
                             return;
                         if (image == self->queuedImage) {
                             self->checkedAtRest = self->pageStill;
                             self->pageStill = true;
                             return;
                         }
                         self->PageChanged();
                         self->QueueFrame(image, Json::Value(Json::objectValue));
                     });
}

// Chromium's screencast drops a frame drawn while the one before it is still on its way, and sends nothing
// more while the page stays still: about one wheel notch in thirty left the texture showing the state
// before the page's last change, for good. So once neither a frame nor input has come for a tenth of a
// second (longer than between the frames of any animation worth the name, so that animations cost no
// captures), the page is captured once, and the image painted when it differs from the last frame.
void ChromiumBrowser::CaptureAtRest() {
    constexpr std::chrono::milliseconds RestAfter{100};
    const auto now = std::chrono::steady_clock::now();
    if (capturedAtRest || state != State::Live || !connection || now < lastActivity + RestAfter)
        return;
    capturedAtRest = true;
    CefRefPtr<ChromiumBrowser> self(this);
    connection->Send("Page.captureScreenshot", ScreenshotParams(options), sessionId,
                     [self, sentAt = now](const Json::Value& result, const Json::Value& error) {
                         const std::string image = StringMember(result, "data");
                         // A frame or input that came meanwhile is newer than the capture.
                         if (!error.isNull() || self->state != State::Live || image.empty() ||
                             self->lastActivity > sentAt || image == self->queuedImage)
                             return;
                         self->queuedImage = image;
                         self->frameQueued = true;
                         self->queuedTiming = {std::chrono::steady_clock::now(), 0};
                     });
}

void ChromiumBrowser::PageChanged() {
    pageStill = false;
    checkedAtRest = false;
    lastActivity = std::chrono::steady_clock::now();
}

// A frame drawn before a resize took effect, or a damaged one, has another size than the texture: writing
// it would leave part of the texture stale or run past it, so it is dropped.
void ChromiumBrowser::Paint(std::string_view image) {
    constexpr const char* Tag = "Vantrel::Engine::Chromium::ChromiumBrowser::Paint";
    if (!decoder.Open(image)) {
        Log(LogLevel::Warning, Tag, "browser %d: a screencast frame could not be decoded", identifier);
        return;
    }
    const int width = decoder.Width();
    const int height = decoder.Height();
    if (width != viewRect.width || height != viewRect.height) {
        Log(LogLevel::Warning, Tag,
            "browser %d: a frame of %d x %d does not match the view of %d x %d; dropped", identifier, width,
            height, viewRect.width, viewRect.height);
        return;
    }
    CefRefPtr<CefRenderHandler> handler = client->GetRenderHandler();
    if (!handler)
        return;
    paintedArea.assign(1, CefRect{0, 0, width, height});
    std::size_t rowPitch = 0;
    if (void* destination = handler->GetPaintDestination(this, width, height, rowPitch)) {
        DecodeInto(static_cast<std::uint8_t*>(destination), rowPitch);
        handler->OnPaintWritten(this, paintedArea);
    } else if (decoder.Decode(image)) {
        handler->OnPaint(this, PET_VIEW, paintedArea, decoder.Pixels(), width, height);
    } else {
        Log(LogLevel::Warning, Tag, "browser %d: a screencast frame could not be decoded", identifier);
    }
}

// An image damaged past its header may have left part of itself in the destination; blank is a whole frame,
// half of one next to half of the last is not.
void ChromiumBrowser::DecodeInto(std::uint8_t* destination, std::size_t rowPitch) {
    if (decoder.DecodeInto(destination, rowPitch))
        return;
    Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ChromiumBrowser::DecodeInto",
        "browser %d: a screencast frame could not be decoded; painted blank", identifier);
    for (int row = 0; row < decoder.Height(); ++row)
        std::memset(destination + static_cast<std::size_t>(row) * rowPitch, 0,
                    static_cast<std::size_t>(decoder.Width()) * 4);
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
    frameQueued = false;
    // Waiting commands hold replies that keep this browser alive; a closed browser sends nothing more.
    refusedCommands.clear();
    frames.clear();
    frameSessions.clear();
    queuedImage.clear();
    queuedImage.shrink_to_fit();
    mainFrame->Detach();
}

} // namespace Vantrel::Engine::Chromium
