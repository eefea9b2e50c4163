#include "engine/chromium/ChromiumBrowser.h"

#include "engine/chromium/ChromiumPageEvents.h"
#include "engine/chromium/CompositionScript.h"
#include "engine/chromium/JsonAccess.h"
#include "engine/chromium/NetError.h"
#include "log/Log.h"

#include <algorithm>

namespace Vantrel::Engine::Chromium {

namespace {

constexpr int RetryLimit = 50;
constexpr std::chrono::milliseconds RetryDelay{20};
constexpr std::chrono::milliseconds CloseRepeat{1000};

void LogCommandError(const char* method, const Json::Value& error) {
    Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ChromiumBrowser::Command", "%s failed: %s", method,
        StringMember(error, "message").c_str());
}

} // namespace

ChromiumBrowser::ChromiumBrowser(int id, CefWindowHandle parent, CefRefPtr<CefClient> owner, std::string url,
                                 DevToolsConnection& link, const ChromiumOptions& engineOptions,
                                 CompositorDisplay* display)
    : identifier(id), window(parent), client(std::move(owner)), mainFrame(new ChromiumFrame(this)),
      connection(&link), options(engineOptions), initialUrl(std::move(url)),
      capture(MakeFrameCapture(options, *this, display)) {
    bindings.Add(
        {CompositionBindingName, CompositionScript, CompositionWorldName,
         [](ChromiumBrowser& browser, const BindingCall& call) { browser.OnCompositionBounds(call); }});
}

CefRefPtr<CefBrowserHost> ChromiumBrowser::GetHost() {
    return state == State::Closed ? nullptr : CefRefPtr<CefBrowserHost>(this);
}

CefRefPtr<CefFrame> ChromiumBrowser::GetFrame(const CefString& name) {
    return name.empty() ? CefRefPtr<CefFrame>(mainFrame) : nullptr;
}

void ChromiumBrowser::Command(std::string_view method, const Json::Value& params,
                              DevToolsConnection::ReplyHandler onReply) {
    PendingCommand command;
    command.sequence = nextCommandSequence++;
    command.method = method;
    command.params = params;
    command.onReply = std::move(onReply);
    command.attemptsLeft = RetryLimit;
    // Behind a refused command, later ones wait their turn so that the page sees them in order.
    if (refusedCommands.empty())
        SendLasting(std::move(command));
    else
        refusedCommands.push_back(std::move(command));
}

// While a navigation swaps the page's document, Chromium refuses the page's commands with "Not attached to
// an active page"; those are sent again shortly, up to a second later.
void ChromiumBrowser::SendLasting(PendingCommand command) {
    if (!connection || sessionId.empty() || state == State::Closed)
        return;
    CefRefPtr<ChromiumBrowser> self(this);
    const std::string method = command.method;
    const Json::Value params = command.params;
    connection->Send(
        method, params, sessionId,
        [self, command = std::move(command)](const Json::Value& result, const Json::Value& error) mutable {
            if (StringMember(error, "message") == "Not attached to an active page" &&
                --command.attemptsLeft > 0) {
                command.due = std::chrono::steady_clock::now() + RetryDelay;
                self->Requeue(std::move(command));
            } else if (command.onReply) {
                command.onReply(result, error);
            }
        });
}

void ChromiumBrowser::Requeue(PendingCommand command) {
    const auto position = std::upper_bound(
        refusedCommands.begin(), refusedCommands.end(), command.sequence,
        [](std::uint64_t sequence, const PendingCommand& queued) { return sequence < queued.sequence; });
    refusedCommands.insert(position, std::move(command));
}

// A close that meets a navigation about to commit is answered with success yet sometimes never happens
// (seen in about one of three tries); asking again settles it.
void ChromiumBrowser::RetryUnanswered() {
    const auto now = std::chrono::steady_clock::now();
    if (closing != Closing::None && now - closeSent > CloseRepeat)
        SendClose();
    if (refusedCommands.empty() || refusedCommands.front().due > now)
        return;
    std::vector<PendingCommand> batch;
    batch.swap(refusedCommands);
    for (PendingCommand& command : batch)
        SendLasting(std::move(command));
}

void ChromiumBrowser::Input(std::string_view method, const Json::Value& params) {
    if (connection && !sessionId.empty() && state != State::Closed)
        connection->Send(method, params, sessionId);
    capture->InputArrived();
}

void ChromiumBrowser::PageCommand(std::string_view method, const Json::Value& params,
                                  DevToolsConnection::ReplyHandler onReply) {
    Command(method, params, std::move(onReply));
}

bool ChromiumBrowser::SendToPage(std::string_view method, const Json::Value& params,
                                 DevToolsConnection::ReplyHandler onReply) {
    if (!connection || sessionId.empty() || state == State::Closed)
        return false;
    connection->Send(method, params, sessionId, std::move(onReply));
    return true;
}

void ChromiumBrowser::PaintImage(std::string_view imageBase64) {
    if (CefRefPtr<CefRenderHandler> handler = client->GetRenderHandler())
        painter.Paint(imageBase64, this, *handler, viewRect, identifier);
}

CefRect ChromiumBrowser::ViewRect() {
    CefRect rect{0, 0, 1, 1};
    if (CefRefPtr<CefRenderHandler> handler = client->GetRenderHandler())
        handler->GetViewRect(this, rect);
    rect.width = std::max(rect.width, 1);
    rect.height = std::max(rect.height, 1);
    viewRect = rect;
    return rect;
}

void ChromiumBrowser::TargetCreated(std::string id) {
    targetId = std::move(id);
    // A page target's main frame carries the target's id until a navigation says otherwise.
    mainFrameId = targetId;
}

// Page.enable answers only once the new page's renderer is ready, after the other set-up commands; a
// navigation sent before that may commit unseen. So the browser is announced when every answer is in.
void ChromiumBrowser::Attached(std::string session) {
    sessionId = std::move(session);
    state = State::SettingUp;
    setupAnswersAwaited = 3;
    CefRefPtr<ChromiumBrowser> self(this);
    auto onAnswer = [self](const char* method) {
        return [self, method](const Json::Value&, const Json::Value& error) {
            if (!error.isNull())
                LogCommandError(method, error);
            if (--self->setupAnswersAwaited == 0)
                self->Announce();
        };
    };
    Command("Page.enable", Json::objectValue, onAnswer("Page.enable"));
    Command("Network.enable", Json::objectValue, onAnswer("Network.enable"));
    Command("Runtime.enable", Json::objectValue, onAnswer("Runtime.enable"));
    // Where popups are not frames of their own, select lists and pickers are drawn in the page instead.
    if (!capture->DrawsPopups()) {
        ++setupAnswersAwaited;
        Command("Page.addScriptToEvaluateOnNewDocument", InPagePickerScript(), onAnswer("pickers"));
    }
    // The bindings are in place before the first document loads, so its scripts find them.
    for (const PageBinding& binding : bindings.All())
        setupAnswersAwaited += InstallBinding(binding, onAnswer("binding"));
    ++setupAnswersAwaited;
    HoldFrameTargets(sessionId, onAnswer("Target.setAutoAttach"));
    if (options.transparentBackground) {
        Json::Value params(Json::objectValue);
        Json::Value& color = params["color"];
        for (const char* channel : {"r", "g", "b", "a"})
            color[channel] = 0;
        ++setupAnswersAwaited;
        Command("Emulation.setDefaultBackgroundColorOverride", params,
                onAnswer("Emulation.setDefaultBackgroundColorOverride"));
    }
    setupAnswersAwaited += capture->Start(onAnswer("frame capture"));
}

bool ChromiumBrowser::AddBinding(PageBinding binding) {
    if (!bindings.Add(std::move(binding)))
        return false;
    if (state != State::SettingUp && state != State::Live)
        return true;
    const auto logError = [](const Json::Value&, const Json::Value& error) {
        if (!error.isNull())
            LogCommandError("binding", error);
    };
    InstallBinding(bindings.All().back(), logError);
    // Frames in processes of their own run documents already.
    for (const std::string& frameSession : frameSessions)
        for (const auto& [method, params] : PageBindings::InstallCommands(bindings.All().back(), true))
            SessionCommand(frameSession, method, params, logError);
    return true;
}

int ChromiumBrowser::InstallBinding(const PageBinding& binding,
                                    const DevToolsConnection::ReplyHandler& onReply) {
    const auto commands = PageBindings::InstallCommands(binding, state == State::Live);
    for (const auto& [method, params] : commands)
        Command(method, params, onReply);
    return static_cast<int>(commands.size());
}

void ChromiumBrowser::Announce() {
    if (state != State::SettingUp)
        return;
    state = State::Live;
    if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler())
        handler->OnAfterCreated(this);
    if (state == State::Live && !initialUrl.empty())
        NavigateTo(initialUrl);
}

void ChromiumBrowser::NavigateTo(const std::string& url) {
    // The full Chromium loads no debug address sent through the protocol; the crash one is asked for
    // directly so that it ends the renderer whichever Chromium runs.
    if (url == "chrome://crash") {
        Command("Page.crash", Json::Value(Json::objectValue));
        return;
    }
    Json::Value params(Json::objectValue);
    params["url"] = url;
    CefRefPtr<ChromiumBrowser> self(this);
    Command("Page.navigate", params, [self, url](const Json::Value& result, const Json::Value& error) {
        if (self->state != State::Live)
            return;
        // A refused navigation never reaches the network, so no request will report it.
        const std::string message = StringMember(error, "message");
        if (!error.isNull()) {
            const int code =
                message.find("invalid URL") != std::string::npos ? NetErrorInvalidUrl : NetErrorFailed;
            if (CefRefPtr<CefLoadHandler> handler = self->client->GetLoadHandler())
                handler->OnLoadError(self, self->mainFrame, code, message, url);
            return;
        }
        const std::string errorText = StringMember(result, "errorText");
        if (!errorText.empty())
            self->ReportLoadError(errorText, url, StringMember(result, "loaderId"));
    });
}

void ChromiumBrowser::Evaluate(const std::string& code) {
    Json::Value params(Json::objectValue);
    params["expression"] = code;
    Command("Runtime.evaluate", params);
}

void ChromiumBrowser::Reload() {
    Json::Value params(Json::objectValue);
    params["ignoreCache"] = false;
    Command("Page.reload", params);
}

void ChromiumBrowser::ReloadIgnoreCache() {
    Json::Value params(Json::objectValue);
    params["ignoreCache"] = true;
    Command("Page.reload", params);
}

bool ChromiumBrowser::TryCloseBrowser() {
    if (closing != Closing::Target)
        closing = Closing::Page;
    SendClose();
    return false;
}

void ChromiumBrowser::CloseBrowser(bool) {
    closing = Closing::Target;
    SendClose();
}

void ChromiumBrowser::SendClose() {
    if (!connection || targetId.empty() || state == State::Closed)
        return;
    closeSent = std::chrono::steady_clock::now();
    if (closing == Closing::Page) {
        CefRefPtr<ChromiumBrowser> self(this);
        Command("Page.close", Json::objectValue, [self](const Json::Value&, const Json::Value& error) {
            if (!error.isNull())
                self->CloseBrowser(true);
        });
        return;
    }
    Json::Value params(Json::objectValue);
    params["targetId"] = targetId;
    connection->Send("Target.closeTarget", params);
}

void ChromiumBrowser::SetFocus(bool focus) {
    Json::Value params(Json::objectValue);
    params["enabled"] = focus;
    Command("Emulation.setFocusEmulationEnabled", params);
}

void ChromiumBrowser::Invalidate(cef_paint_element_type_t type) {
    if (type == PET_VIEW)
        capture->Repaint();
    else
        capture->RepaintPopup();
}

void ChromiumBrowser::WasResized() {
    const CefRect previous = viewRect;
    const CefRect rect = ViewRect();
    if (rect.width == previous.width && rect.height == previous.height)
        capture->Repaint();
    else
        capture->Resize(rect);
}

void ChromiumBrowser::SendKeyEvent(const CefKeyEvent& event) {
    if (event.type != KEYEVENT_CHAR) {
        Input("Input.dispatchKeyEvent", KeyEventParams(event));
        return;
    }
    const std::u16string text = typedCharacters.Take(event);
    if (!text.empty())
        Input("Input.dispatchKeyEvent", CharEventParams(event, text));
}

// A host whose window does not take double-click messages sends every press with a count of one; the count
// that makes a double click select a word is then the engine's to keep.
void ChromiumBrowser::SendMouseClickEvent(const CefMouseEvent& event, cef_mouse_button_type_t type,
                                          bool mouseUp, int clickCount) {
    if (capture->TakeMouseButton(event.x, event.y, LinuxButtonCode(type), !mouseUp))
        return;
    const int counted =
        clicks.Count(type, mouseUp, event.x, event.y, clickCount, std::chrono::steady_clock::now());
    Input("Input.dispatchMouseEvent", MouseClickParams(event, type, mouseUp, counted));
}

// The protocol has no leave event; a move to a point outside the view ends hover as a leave does.
void ChromiumBrowser::SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) {
    CefMouseEvent moved = event;
    if (mouseLeave)
        moved.x = moved.y = -1;
    if (capture->TakeMouseMove(moved.x, moved.y))
        return;
    Input("Input.dispatchMouseEvent", MouseMoveParams(moved));
}

void ChromiumBrowser::SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) {
    if (capture->TakeMouseWheel(event.x, event.y, deltaX, deltaY))
        return;
    Input("Input.dispatchMouseEvent", MouseWheelParams(event, deltaX, deltaY));
}

// An IME composes a word or a sentence. A composition of thousands of characters kept the page busy for
// half a minute (10 000 characters: every edit lays the whole composition out again), so it is refused.
void ChromiumBrowser::ImeSetComposition(const CefString& text, const std::vector<CefCompositionUnderline>&,
                                        const CefRange& replacementRange, const CefRange& selectionRange) {
    constexpr std::size_t MaxCompositionLength = 1024;
    if (text.ToString16().size() > MaxCompositionLength) {
        Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ChromiumBrowser::ImeSetComposition",
            "browser %d: a composition of %zu characters refused (at most %zu)", identifier,
            text.ToString16().size(), MaxCompositionLength);
        return;
    }
    composition = text.ToString16();
    Input("Input.imeSetComposition", CompositionParams(composition, replacementRange, selectionRange));
}

// Replacing a range means composing the text over it first; inserting the composed text then commits it.
void ChromiumBrowser::ImeCommitText(const CefString& text, const CefRange& replacementRange, int) {
    const std::u16string committed = text.ToString16();
    if (IsValidRange(replacementRange)) {
        const auto end = static_cast<int>(committed.size());
        Input("Input.imeSetComposition", CompositionParams(committed, replacementRange, CefRange{end, end}));
    }
    composition.clear();
    Json::Value params(Json::objectValue);
    params["text"] = CefString(committed).ToString();
    Input("Input.insertText", params);
}

// Inserting the text being composed is what commits a composition in Chromium.
void ChromiumBrowser::ImeFinishComposingText(bool) {
    if (!composition.empty())
        ImeCommitText(CefString(composition), InvalidRange, 0);
}

void ChromiumBrowser::ImeCancelComposition() {
    composition.clear();
    Input("Input.imeSetComposition", CompositionParams(u"", InvalidRange, CefRange{0, 0}));
}

} // namespace Vantrel::Engine::Chromium
