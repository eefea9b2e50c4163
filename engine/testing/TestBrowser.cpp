/*
 * Implements a CEF browser, host and main frame for tests. Each call is written down through
 * Record and nothing happens on its own. The browser moves only when Advance is called, one step
 * per call: Created to Loading (OnAfterCreated, or OnCreateFailed for an uncreatable URL), Loading
 * to Live (Load), Live repainting when asked, and Closing to Closed (DoClose then OnBeforeClose).
 * Painting fills pattern pixels sized by the client's render handler. The frame keeps a pointer to
 * its browser that is cleared by Detach, and its calls check that pointer.
 */
#include "engine/testing/TestBrowser.h"

#include "engine/CefApp.h"
#include "engine/ScriptMessages.h"
#include "engine/testing/TestPattern.h"

namespace Vantrel::Engine::Testing {

void TestFrame::LoadURL(const CefString& newUrl) {
    url = newUrl.ToString();
    if (browser) {
        // The new URL takes effect when Load runs on a later Advance; StartLoading only moves a
        // Live browser back to Loading.
        browser->Record("LoadURL(" + url + ")");
        browser->StartLoading();
    }
}

void TestFrame::ExecuteJavaScript(const CefString& code, const CefString&, int) {
    if (browser)
        browser->Record("ExecuteJavaScript(" + code.ToString() + ")");
}

// The test engine has no script engine: a script request is answered, later as a renderer would, with a
// failure, so that whoever waits for it is not left waiting.
void TestFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
    if (!browser)
        return;
    browser->Record("SendProcessMessage(" + message->GetName().ToString() + ")");
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // Only a renderer-bound ExecuteJsRequest with two arguments is answered; argument 1 is passed
    // back through MakeScriptResult.
    if (target != PID_RENDERER || message->GetName().ToString() != ExecuteJsRequest ||
        arguments->GetSize() != 2)
        return;
    // The references keep browser and frame alive until the posted task runs. Posting makes the
    // reply arrive after this call returns, and GetHost returning null stops it once the browser
    // has closed.
    CefRefPtr<CefBrowser> owner(browser);
    CefRefPtr<CefFrame> self(this);
    CefRefPtr<CefProcessMessage> result =
        MakeScriptResult(false, "the test engine runs no script", arguments->GetInt(1));
    CefPostTask(TID_UI, [owner, self, result] {
        if (CefRefPtr<CefBrowserHost> host = owner->GetHost())
            host->GetClient()->OnProcessMessageReceived(owner, self, PID_RENDERER, result);
    });
}

TestBrowser::TestBrowser(int id, CefWindowHandle parent, CefRefPtr<CefClient> owner, std::string url)
    : identifier(id), window(parent), client(std::move(owner)),
      mainFrame(new TestFrame(this, std::move(url))) {}

CefRefPtr<CefBrowserHost> TestBrowser::GetHost() {
    // A closed browser has no host.
    return state == State::Closed ? nullptr : CefRefPtr<CefBrowserHost>(this);
}

void TestBrowser::Reload() {
    Record("Reload");
    StartLoading();
}

void TestBrowser::ReloadIgnoreCache() {
    Record("ReloadIgnoreCache");
    StartLoading();
}

void TestBrowser::StartLoading() {
    if (state == State::Live)
        state = State::Loading;
}

bool TestBrowser::TryCloseBrowser() {
    Record("TryCloseBrowser");
    StartClose();
    // Always true; the close completes on the next Advance.
    return true;
}

void TestBrowser::CloseBrowser(bool forceClose) {
    Record(std::string("CloseBrowser(") + (forceClose ? "1" : "0") + ")");
    StartClose();
}

void TestBrowser::StartClose() {
    // Any state but Closed, even Created, goes to Closing.
    if (state != State::Closed)
        state = State::Closing;
}

void TestBrowser::SetFocus(bool focus) {
    Record(std::string("SetFocus(") + (focus ? "1" : "0") + ")");
}

void TestBrowser::Invalidate(cef_paint_element_type_t type) {
    Record("Invalidate(" + std::to_string(type) + ")");
    // A popup repaints at once, while the view waits for the next Advance in the Live state.
    if (type == PET_POPUP)
        PaintPopup();
    else
        repaintPending = true;
}

void TestBrowser::WasResized() {
    Record("WasResized");
    repaintPending = true;
}

// Every field of an input call is recorded, so tests can compare whole events.
void TestBrowser::SendKeyEvent(const CefKeyEvent& event) {
    Record("SendKeyEvent(" + std::to_string(event.type) + "," + std::to_string(event.modifiers) + "," +
           std::to_string(event.windows_key_code) + "," + std::to_string(event.native_key_code) + "," +
           std::to_string(event.is_system_key) + "," + std::to_string(event.character) + "," +
           std::to_string(event.unmodified_character) + "," + std::to_string(event.focus_on_editable_field) +
           ")");
}

void TestBrowser::SendMouseClickEvent(const CefMouseEvent& event, cef_mouse_button_type_t type, bool mouseUp,
                                      int clickCount) {
    Record("SendMouseClickEvent(" + std::to_string(event.x) + "," + std::to_string(event.y) + "," +
           std::to_string(event.modifiers) + "," + std::to_string(type) + "," + std::to_string(mouseUp) +
           "," + std::to_string(clickCount) + ")");
}

void TestBrowser::SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) {
    Record("SendMouseMoveEvent(" + std::to_string(event.x) + "," + std::to_string(event.y) + "," +
           std::to_string(event.modifiers) + "," + std::to_string(mouseLeave) + ")");
}

void TestBrowser::SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) {
    Record("SendMouseWheelEvent(" + std::to_string(event.x) + "," + std::to_string(event.y) + "," +
           std::to_string(event.modifiers) + "," + std::to_string(deltaX) + "," + std::to_string(deltaY) +
           ")");
}

namespace {

std::string RangeText(const CefRange& range) {
    return std::to_string(range.from) + "-" + std::to_string(range.to);
}

} // namespace

void TestBrowser::ImeSetComposition(const CefString& text,
                                    const std::vector<CefCompositionUnderline>& underlines,
                                    const CefRange& replacementRange, const CefRange& selectionRange) {
    std::string underlineText;
    for (const CefCompositionUnderline& underline : underlines)
        underlineText += "[" + RangeText(underline.range) + "," + std::to_string(underline.color) + "," +
                         std::to_string(underline.background_color) + "," + std::to_string(underline.thick) +
                         "," + std::to_string(underline.style) + "]";
    Record("ImeSetComposition(" + text.ToString() + "," + underlineText + "," + RangeText(replacementRange) +
           "," + RangeText(selectionRange) + ")");
    // As a real engine does, the composition's place is reported back: here a row of 10 by 20 boxes.
    if (CefRefPtr<CefRenderHandler> handler = client->GetRenderHandler()) {
        // Lengths count UTF-16 units. "abc" gives the range 0-3 and boxes at x =
        // CompositionOrigin, +10 and +20, each 10 by 20 at y = CompositionOrigin.
        const auto length = static_cast<int>(text.ToString16().size());
        RectList bounds;
        for (int i = 0; i < length; ++i)
            bounds.push_back({CompositionOrigin + i * 10, CompositionOrigin, 10, 20});
        handler->OnImeCompositionRangeChanged(this, CefRange{0, length}, bounds);
    }
}

void TestBrowser::ImeCommitText(const CefString& text, const CefRange& replacementRange,
                                int relativeCursorPos) {
    Record("ImeCommitText(" + text.ToString() + "," + RangeText(replacementRange) + "," +
           std::to_string(relativeCursorPos) + ")");
}

void TestBrowser::ImeFinishComposingText(bool keepSelection) {
    Record("ImeFinishComposingText(" + std::to_string(keepSelection) + ")");
}

void TestBrowser::ImeCancelComposition() {
    Record("ImeCancelComposition");
}

void TestBrowser::SetAudioMuted(bool mute) {
    Record("SetAudioMuted(" + std::to_string(mute) + ")");
}

void TestBrowser::Advance() {
    switch (state) {
    // An uncreatable URL closes the browser without OnAfterCreated ever being called.
    case State::Created:
        if (mainFrame->GetURL().ToString().starts_with(UncreatableUrlPrefix)) {
            state = State::Closed;
            mainFrame->Detach();
            if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler())
                handler->OnCreateFailed(window);
            break;
        }
        state = State::Loading;
        if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler())
            handler->OnAfterCreated(this);
        break;
    case State::Loading:
        // Becoming Live before Load lets Load tell whether the page closed while it was painting.
        state = State::Live;
        Load();
        break;
    case State::Live:
        if (repaintPending)
            PaintView();
        break;
    case State::Closing:
        if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler()) {
            handler->DoClose(this);
            handler->OnBeforeClose(this);
        }
        state = State::Closed;
        mainFrame->Detach();
        break;
    case State::Closed:
        break;
    }
}

void TestBrowser::Load() {
    const std::string url = mainFrame->GetURL().ToString();
    if (CefRefPtr<CefDisplayHandler> display = client->GetDisplayHandler())
        display->OnAddressChange(this, mainFrame, url);
    CefRefPtr<CefLoadHandler> handler = client->GetLoadHandler();
    if (handler)
        handler->OnLoadStart(this, mainFrame, 0);
    // A refused URL reports the error and neither paints nor ends the load; the browser stays
    // Live.
    if (url.starts_with(RefusedUrlPrefix)) {
        if (handler)
            handler->OnLoadError(this, mainFrame, ErrorConnectionRefused, "net::ERR_CONNECTION_REFUSED", url);
        return;
    }
    PaintView();
    // Painting may have started a close; a closing page reports no load end.
    if (handler && state == State::Live)
        handler->OnLoadEnd(this, mainFrame, 200);
}

void TestBrowser::PaintView() {
    // Cleared first, so a paint skipped for a missing handler or an empty view is not retried.
    repaintPending = false;
    CefRefPtr<CefRenderHandler> handler = client->GetRenderHandler();
    if (!handler)
        return;
    CefRect view;
    handler->GetViewRect(this, view);
    if (view.width <= 0 || view.height <= 0)
        return;
    // Kept in a member and reused between paints; pixels are row-major, one per view pixel, and
    // the dirty rect is the whole view.
    pixels.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height));
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width) +
                   static_cast<std::size_t>(x)] = ViewPatternPixel(identifier, x, y);
    handler->OnPaint(this, PET_VIEW, {view}, pixels.data(), view.width, view.height);
}

void TestBrowser::ShowPopup(const CefRect& rect) {
    CefRefPtr<CefRenderHandler> handler = client->GetRenderHandler();
    if (!handler)
        return;
    popupShown = true;
    popupRect = rect;
    // Show, then size, then paint, so the handler knows the popup's size before its first pixels.
    handler->OnPopupShow(this, true);
    handler->OnPopupSize(this, rect);
    PaintPopup();
}

void TestBrowser::HidePopup() {
    // The flag is cleared even when there is no handler to tell.
    popupShown = false;
    if (CefRefPtr<CefRenderHandler> handler = client->GetRenderHandler())
        handler->OnPopupShow(this, false);
}

void TestBrowser::PaintPopup() {
    CefRefPtr<CefRenderHandler> handler = client->GetRenderHandler();
    if (!handler || !popupShown || popupRect.width <= 0 || popupRect.height <= 0)
        return;
    // A single colour fills the popup; the buffer lives only for the OnPaint call.
    std::vector<std::uint32_t> popup(static_cast<std::size_t>(popupRect.width) *
                                         static_cast<std::size_t>(popupRect.height),
                                     PopupPatternPixel(identifier));
    handler->OnPaint(this, PET_POPUP, {CefRect{0, 0, popupRect.width, popupRect.height}}, popup.data(),
                     popupRect.width, popupRect.height);
}

} // namespace Vantrel::Engine::Testing
