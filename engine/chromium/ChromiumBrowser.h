// A browser of the Chromium engine: one page target, driven over its own protocol session.
#pragma once

#include "engine/CefClient.h"
#include "engine/chromium/ChromiumInput.h"
#include "engine/chromium/ChromiumOptions.h"
#include "engine/chromium/DevToolsConnection.h"
#include "engine/chromium/FrameCapture.h"
#include "engine/chromium/ImagePainter.h"
#include "engine/chromium/PageBindings.h"
#include "engine/chromium/PageProblems.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vantrel::Engine::Chromium {

class ChromiumBrowser;
class CompositorDisplay;

/// A frame of a browser: its main frame, or one below it by its protocol frame id.
class ChromiumFrame : public CefFrame {
public:
    /// The main frame; it holds no reference to its browser, which owns it.
    explicit ChromiumFrame(ChromiumBrowser* owner) : browser(owner) {}
    /// A frame below the main one; it keeps its browser alive while it is held.
    ChromiumFrame(CefRefPtr<CefBrowser> holder, ChromiumBrowser* owner, std::string id)
        : browser(owner), keepAlive(std::move(holder)), frameId(std::move(id)) {}

    bool IsMain() override { return frameId.empty(); }
    CefString GetURL() override;
    void LoadURL(const CefString& newUrl) override;
    void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) override;
    void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

    void SetURL(std::string newUrl) { url = std::move(newUrl); }
    /// Cuts the frame off its closed browser; the frame may outlive it.
    void Detach() { browser = nullptr; }

private:
    ChromiumBrowser* browser;
    CefRefPtr<CefBrowser> keepAlive;
    // Empty for the main frame, whose id changes with its documents.
    const std::string frameId;
    std::string url;
    IMPLEMENT_REFCOUNTING(ChromiumFrame);
};

/// Browser and host in one object, as the engine has no process boundary between them. Every method runs on
/// the main thread.
class ChromiumBrowser : public CefBrowser, public CefBrowserHost, private FrameCaptureHost {
public:
    enum class State { Requested, Creating, SettingUp, Live, Closed };

    /// `display` is where the browser's window goes when its frames come from the compositor.
    ChromiumBrowser(int id, CefWindowHandle window, CefRefPtr<CefClient> client, std::string url,
                    DevToolsConnection& connection, const ChromiumOptions& options,
                    CompositorDisplay* display = nullptr);

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override;
    int GetIdentifier() override { return identifier; }
    CefRefPtr<CefFrame> GetMainFrame() override { return mainFrame; }
    CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
    void GetFrameIdentifiers(std::vector<CefString>& identifiers) override;
    CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString& identifier) override;
    void Reload() override;
    void ReloadIgnoreCache() override;
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    CefRefPtr<CefClient> GetClient() override { return client; }
    CefWindowHandle GetWindowHandle() override { return window; }
    /// Closes through the page (unload handlers run); always asynchronous, so it returns false.
    bool TryCloseBrowser() override;
    void CloseBrowser(bool forceClose) override;
    void SetFocus(bool focus) override;
    void Invalidate(cef_paint_element_type_t type) override;
    void WasResized() override;
    void SendKeyEvent(const CefKeyEvent& event) override;
    void SendMouseClickEvent(const CefMouseEvent& event, cef_mouse_button_type_t type, bool mouseUp,
                             int clickCount) override;
    void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) override;
    void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) override;
    void ImeSetComposition(const CefString& text, const std::vector<CefCompositionUnderline>& underlines,
                           const CefRange& replacementRange, const CefRange& selectionRange) override;
    void ImeCommitText(const CefString& text, const CefRange& replacementRange,
                       int relativeCursorPos) override;
    void ImeFinishComposingText(bool keepSelection) override;
    void ImeCancelComposition() override;
    void SetAudioMuted(bool mute) override;

    // The engine's side.
    State GetState() const { return state; }
    const std::string& TargetId() const { return targetId; }
    const std::string& SessionId() const { return sessionId; }
    /// Whether `session` is the page's session or that of one of its frames that run in a process of their
    /// own.
    bool OwnsSession(const std::string& session) const;
    /// The view size the client wants, at least 1 by 1.
    CefRect ViewRect();
    void TargetRequested() { state = State::Creating; }
    void TargetCreated(std::string id);
    /// The page session exists: enables what the browser needs, then announces the browser.
    void Attached(std::string session);
    /// An event of the page's session or of one of its frames' sessions.
    void HandleEvent(const std::string& session, const std::string& method, const Json::Value& params);
    /// Adds what the browser's frame capture needs to Target.createTarget's parameters.
    void DescribeTarget(Json::Value& createParams) const { capture->DescribeTarget(createParams); }
    /// A screencast frame of the page; a newer one replaces it. The image is copied.
    void QueueFrame(std::string_view imageBase64, const Json::Value& params) {
        capture->FrameArrived(imageBase64, params);
    }
    /// Paints the frame that is due and asks Chromium for the next one, as the frame source goes.
    void PumpFrames() { capture->Pump(); }
    /// Sends again what Chromium refused or lost: commands refused while the page changed documents, once
    /// their time has come, and a close that has not happened after a second.
    void RetryUnanswered();
    /// The target has gone, or was never made: a browser that was announced gets DoClose and OnBeforeClose,
    /// one still on its way OnCreateFailed.
    void FinishClose();
    /// Cuts the browser off the engine without any callback (the engine is shutting down).
    void Detach();
    void NavigateTo(const std::string& url);
    void Evaluate(const std::string& code);
    /// Runs `code` in one script context of the page, without waiting for its result.
    void EvaluateIn(const ScriptContext& context, const std::string& code);
    /// Runs `code` in the current document of a frame below the main one, without waiting for its result;
    /// nothing runs when the frame has no document.
    void EvaluateInFrame(const std::string& frameId, const std::string& code);
    /// Loads `url` in a frame below the main one.
    void NavigateFrame(const std::string& frameId, const std::string& url);
    /// The address of a frame below the main one; empty when it is unknown.
    std::string FrameUrl(const std::string& frameId) const;
    /// Tells the client of a popup or new tab the page asked for; nothing is opened.
    void ReportPopup(const std::string& url, const std::string& target,
                     const std::vector<std::string>& features, bool userGesture);
    /// Tells the client of the cursor the page wants, when it differs from the last one told.
    void ReportCursor(CefCursorHandle cursor);
    /// Tells the client that the page's renderer process ended (Chromium's status text and error code).
    void RendererEnded(const std::string& status, int errorCode);
    bool AudioMuted() const { return audioMuted; }
    /// Answers the JavaScript dialog the page shows.
    void AnswerDialog(bool accept, const std::string& promptText);
    /// When the frame painted last arrived.
    const FrameTiming& PaintedFrameTiming() const { return capture->PaintedTiming(); }
    /// Installs a page binding: in the documents to come, and in the current ones when the page is already
    /// there. False when the binding is refused (see PageBindings::Add).
    bool AddBinding(PageBinding binding);
    /// Carries a process message of a frame (`frameId` empty: the main frame): to the client (PID_BROWSER),
    /// or runs a script request in the frame's document (PID_RENDERER).
    void DeliverProcessMessage(const std::string& frameId, CefProcessId target,
                               CefRefPtr<CefProcessMessage> message);

private:
    static constexpr char ScriptObjectGroup[] = "pelto-script";

    /// A frame below the main one, and the session that speaks for it.
    struct FrameRecord {
        std::string id;
        std::string parentId;
        std::string url;
        std::string sessionId;
    };

    struct PendingCommand {
        std::uint64_t sequence = 0;
        std::string method;
        Json::Value params;
        DevToolsConnection::ReplyHandler onReply;
        int attemptsLeft = 0;
        std::chrono::steady_clock::time_point due;
    };

    /// A page command that survives a change of document (navigation, reload, resize, close...).
    void Command(std::string_view method, const Json::Value& params,
                 DevToolsConnection::ReplyHandler onReply = {});
    /// A command to the page's session (as Command) or to a frame's own session.
    void SessionCommand(const std::string& session, std::string_view method, const Json::Value& params,
                        DevToolsConnection::ReplyHandler onReply = {});
    void SendLasting(PendingCommand command);
    void Requeue(PendingCommand command);
    void SendClose();
    /// Input that is dropped, not kept, when the page cannot take it.
    void Input(std::string_view method, const Json::Value& params);
    void Announce();
    /// Sends the commands that install `binding`; returns how many answers will come.
    int InstallBinding(const PageBinding& binding, const DevToolsConnection::ReplyHandler& onReply);
    /// Follows the frames below the main one and the sessions of those in processes of their own; false for
    /// events it does not take.
    bool FollowFrames(const std::string& session, const std::string& method, const Json::Value& params);
    void HoldFrameTargets(const std::string& session, DevToolsConnection::ReplyHandler onReply);
    FrameRecord& RecordFrame(const std::string& frameId, const std::string& parentId);
    void OnSubFrameLoaded(const std::string& frameId);
    void ForgetFrame(const std::string& frameId);
    void OnTargetAttached(const std::string& session, const Json::Value& params);
    void OnTargetDetached(const std::string& childSession);
    CefRefPtr<CefFrame> FrameOf(const std::string& frameId);
    void OnFrameNavigated(const Json::Value& frame);
    void OnNavigatedWithinDocument(const Json::Value& params);
    void OnLoadEventFired();
    void OnRequestWillBeSent(const Json::Value& params);
    void OnResponseReceived(const Json::Value& params);
    void OnLoadingFailed(const Json::Value& params);
    void OnDialogOpening(const Json::Value& params);
    void OnWindowOpen(const Json::Value& params);
    void OnNavigationRequested(const Json::Value& params);
    void RunScriptRequest(const std::string& frameId, const std::string& code, int requestId);
    void ReportLoadError(const std::string& errorText, const std::string& url, const std::string& requestId);
    /// A measurement of the composition script (see CompositionScript.h), reported to the render handler.
    void OnCompositionBounds(const BindingCall& call);
    // FrameCaptureHost
    void PageCommand(std::string_view method, const Json::Value& params,
                     DevToolsConnection::ReplyHandler onReply) override;
    bool SendToPage(std::string_view method, const Json::Value& params,
                    DevToolsConnection::ReplyHandler onReply) override;
    bool IsLive() const override { return state == State::Live; }
    void PaintImage(std::string_view imageBase64) override;
    CefRect ViewSize() const override { return viewRect; }
    CefRefPtr<CefBrowser> Browser() override { return this; }
    CefRefPtr<CefRenderHandler> RenderHandler() override { return client->GetRenderHandler(); }

    const int identifier;
    const CefWindowHandle window;
    CefRefPtr<CefClient> client;
    CefRefPtr<ChromiumFrame> mainFrame;
    DevToolsConnection* connection;
    const ChromiumOptions options;
    std::string initialUrl;
    State state = State::Requested;
    int setupAnswersAwaited = 0;
    std::uint64_t nextCommandSequence = 0;
    std::vector<PendingCommand> refusedCommands;
    enum class Closing { None, Page, Target } closing = Closing::None;
    std::chrono::steady_clock::time_point closeSent;
    std::string targetId;
    std::string sessionId;
    std::string mainFrameId;
    CefRect viewRect;
    // The main document's request, what it answered, and whether its load start went to the host (not for
    // an error page standing in for it, nor for the blank document a browser starts with).
    std::string documentRequestId;
    std::string documentUrl;
    std::string respondedRequestId;
    int documentStatus = 0;
    std::string committedLoaderId;
    std::string reportedErrorRequestId;
    bool loadStartReported = false;
    ImagePainter painter;
    const std::shared_ptr<FrameCapture> capture;
    PageBindings bindings;
    std::vector<FrameRecord> frames;
    std::vector<std::string> frameSessions;
    std::u16string composition;
    CharacterJoiner typedCharacters;
    ClickCounter clicks;
    PageProblems problems;
    bool cursorReported = false;
    CefCursorHandle reportedCursor = 0;
    bool audioMuted = false;
    IMPLEMENT_REFCOUNTING(ChromiumBrowser);
};

} // namespace Vantrel::Engine::Chromium
