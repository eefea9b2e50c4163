// The host's IME composition carried to the page, and where the page shows it carried back.
#include "browser/BrowserClient.h"

#include "browser/BrowserMap.h"
#include "engine/CefApp.h"
#include "ipc/SendEvent.h"
#include "log/Log.h"
#include "platform/UiThread.h"
#include "wire/CmdDataFactory.h"
#include "wire/SerializedRecords.h"

namespace Vantrel {

namespace {

// The host of a live browser of `window`, or null.
CefRefPtr<CefBrowserHost> HostOf(Platform::WindowHandle window) {
    // Null when the window has no browser or the browser has no host. Each Ime method below then
    // returns without doing anything.
    CefRefPtr<CefBrowser> browser = FindBrowser(window);
    return browser ? browser->GetHost() : nullptr;
}

// Converts the text to UTF-8 for the log line of ImeCommitText.
std::string Utf8Of(const std::u16string& text) {
    return CefString(text).ToString();
}

} // namespace

void BrowserClient::ImeSetComposition(WindowHandle window, const CefString& text,
                                      const std::vector<CefCompositionUnderline>& underlines,
                                      const CefRange& replacementRange, const CefRange& selectionRange) {
    PELTO_ASSERT_UI_THREAD();
    CefRefPtr<CefBrowserHost> host = HostOf(window);
    if (!host)
        return;
    // The text is copied into a UTF-16 string that the posted task owns, so it outlives the
    // caller's CefString.
    std::u16string wide = text.ToString16();
    Log(LogLevel::Debug, "Vantrel::BrowserClient::ImeSetComposition",
        "[IME_CHECK] ImeSetComposition final rr(%d-%d) sr(%d-%d) textLen(%u) underlines(%u)",
        replacementRange.from, replacementRange.to, selectionRange.from, selectionRange.to,
        static_cast<unsigned>(wide.size()), static_cast<unsigned>(underlines.size()));
    // The call is queued on the engine's UI thread rather than made here, so it runs after the
    // current handler returns. The captured host reference keeps the host alive until then.
    CefPostTask(TID_UI, [host, wide = std::move(wide), underlines, replacementRange, selectionRange] {
        host->ImeSetComposition(CefString(wide), underlines, replacementRange, selectionRange);
    });
}

void BrowserClient::ImeCommitText(WindowHandle window, const CefString& text,
                                  const CefRange& replacementRange, int relativeCursorPos) {
    PELTO_ASSERT_UI_THREAD();
    CefRefPtr<CefBrowserHost> host = HostOf(window);
    if (!host)
        return;
    std::u16string wide = text.ToString16();
    Log(LogLevel::Debug, "Vantrel::BrowserClient::ImeCommitText",
        "[IME_CHECK] ImeCommitText final rr(%d-%d) cursorPos(%d) text(%s)", replacementRange.from,
        replacementRange.to, relativeCursorPos, Utf8Of(wide).c_str());
    // As in ImeSetComposition, the task owns its copy of the text and its reference to the host.
    CefPostTask(TID_UI, [host, wide = std::move(wide), replacementRange, relativeCursorPos] {
        host->ImeCommitText(CefString(wide), replacementRange, relativeCursorPos);
    });
}

void BrowserClient::ImeFinishComposition(WindowHandle window, bool keepSelection) {
    PELTO_ASSERT_UI_THREAD();
    CefRefPtr<CefBrowserHost> host = HostOf(window);
    if (!host)
        return;
    Log(LogLevel::Debug, "Vantrel::BrowserClient::ImeFinishComposition",
        "[IME_CHECK] ImeFinishComposition keep(%d)", keepSelection ? 1 : 0);
    CefPostTask(TID_UI, [host, keepSelection] { host->ImeFinishComposingText(keepSelection); });
}

void BrowserClient::ImeCancelComposition(WindowHandle window) {
    PELTO_ASSERT_UI_THREAD();
    CefRefPtr<CefBrowserHost> host = HostOf(window);
    if (!host)
        return;
    Log(LogLevel::Debug, "Vantrel::BrowserClient::ImeCancelComposition", "[IME_CHECK] ImeCancelComposition");
    CefPostTask(TID_UI, [host] { host->ImeCancelComposition(); });
}

void BrowserClient::OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& selectedRange,
                                                 const RectList& characterBounds) {
    PELTO_ASSERT_UI_THREAD();
    constexpr const char* Tag = "Vantrel::BrowserClient::OnImeCompositionRangeChanged";
    Log(LogLevel::Debug, Tag, "OnImeCompositionRangeChanged - selected_range(%u - %u)",
        static_cast<unsigned>(selectedRange.from), static_cast<unsigned>(selectedRange.to));
    // The engine's rectangles are copied into the wire format before anything is checked, one per
    // composed character and in order.
    std::vector<Pelto::Rect> bounds;
    bounds.reserve(characterBounds.size());
    for (const CefRect& rect : characterBounds) {
        Log(LogLevel::Debug, Tag, "OnImeCompositionRangeChanged - character_bounds(%u, %u, %u, %u)",
            static_cast<unsigned>(rect.x), static_cast<unsigned>(rect.y), static_cast<unsigned>(rect.width),
            static_cast<unsigned>(rect.height));
        bounds.push_back({rect.x, rect.y, rect.width, rect.height});
    }
    CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
    auto event = Pelto::CmdDataFactory::Instance().Create<Pelto::ImeCompositionRangeChangedCallbackData>();
    // Nothing is sent when the browser has no host, the factory makes no event or there is no IPC
    // server. The event carries the host's own window handle, not one looked up in the browser
    // map.
    if (!host || !event || !ipcServer)
        return;
    event->SetHwnd(host->GetWindowHandle());
    event->SetSelectedRange({selectedRange.from, selectedRange.to});
    event->SetCharacterBounds(std::move(bounds));
    Pelto::SendEvent(*ipcServer, Pelto::MakeSerializedMessage(*event));
}

} // namespace Vantrel
