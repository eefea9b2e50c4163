// A browser of the test engine: records every call the process makes on it and paints a known pattern.
#pragma once

#include "engine/CefClient.h"

#include <string>
#include <vector>

namespace Vantrel::Engine::Testing {

class TestBrowser;

class TestFrame : public CefFrame {
public:
    TestFrame(TestBrowser* owner, std::string startUrl, bool mainFrame = true)
        : browser(owner), url(std::move(startUrl)), isMain(mainFrame) {}

    bool IsMain() override { return isMain; }
    CefString GetURL() override { return url; }
    void LoadURL(const CefString& newUrl) override;
    void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) override;
    void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

    void Detach() { browser = nullptr; }

private:
    TestBrowser* browser; // cleared when the browser closes; the frame may outlive it
    std::string url;
    const bool isMain;
    IMPLEMENT_REFCOUNTING(TestFrame);
};

/// Browser and host in one object: the test engine has no processes to split them across.
/// A URL starting with RefusedUrlPrefix fails to load as a refused connection would; one starting with
/// UncreatableUrlPrefix is never made, as when an engine's browser process refuses or loses it.
class TestBrowser : public CefBrowser, public CefBrowserHost {
public:
    static constexpr char RefusedUrlPrefix[] = "http://refused.test";
    static constexpr char UncreatableUrlPrefix[] = "http://uncreatable.test";
    static constexpr int ErrorConnectionRefused = -102;
    /// Where a composition's first character box lies: each composition is reported as the range 0 to its
    /// length with one 10 by 20 box per UTF-16 unit, side by side from here.
    static constexpr int CompositionOrigin = 5;
    static constexpr char MainFrameId[] = "main";

    enum class State { Created, Loading, Live, Closing, Closed };

    TestBrowser(int id, CefWindowHandle window, CefRefPtr<CefClient> owner, std::string url);

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override;
    int GetIdentifier() override { return identifier; }
    CefRefPtr<CefFrame> GetMainFrame() override { return mainFrame; }
    CefRefPtr<CefFrame> GetFrame(const CefString&) override { return mainFrame; }
    void GetFrameIdentifiers(std::vector<CefString>& identifiers) override { identifiers = {MainFrameId}; }
    CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString& frameId) override {
        return frameId.ToString() == MainFrameId ? CefRefPtr<CefFrame>(mainFrame) : nullptr;
    }
    void Reload() override;
    void ReloadIgnoreCache() override;
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    CefRefPtr<CefClient> GetClient() override { return client; }
    CefWindowHandle GetWindowHandle() override { return window; }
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

    /// Every call the process made on this browser, e.g. "WasResized", "SetFocus(1)", "LoadURL(about:blank)".
    const std::vector<std::string>& Calls() const { return calls; }
    State GetState() const { return state; }
    void Record(std::string call) { calls.push_back(std::move(call)); }

    /// One step of the browser's life; the engine calls it on every pump.
    void Advance();
    /// Paints the view (and the popup when one is shown) through the client's render handler.
    void PaintView();
    /// Loads the page again on the next pump (navigation or reload).
    void StartLoading();
    void ShowPopup(const CefRect& rect);
    void HidePopup();

private:
    void StartClose();
    void PaintPopup();
    void Load();

    const int identifier;
    const CefWindowHandle window;
    CefRefPtr<CefClient> client;
    CefRefPtr<TestFrame> mainFrame;
    State state = State::Created;
    bool repaintPending = false;
    bool popupShown = false;
    CefRect popupRect;
    std::vector<std::uint32_t> pixels; // reused between paints
    std::vector<std::string> calls;
    IMPLEMENT_REFCOUNTING(TestBrowser);
};

} // namespace Vantrel::Engine::Testing
