// Page loads and address changes, reported to the host.
#include "browser/BrowserClient.h"
#include "ipc/SendEvent.h"
#include "log/Log.h"
#include "platform/UiThread.h"
#include "wire/CmdDataFactory.h"
#include "wire/FixedEventData.h"
#include "wire/SerializedRecords.h"
#if PELTO_PAGE_API
#include "script/VideoUiHiding.h"
#endif

namespace Vantrel {

namespace {

// The engine's ERR_ABORTED: a load interrupted, for example by another navigation.
constexpr cef_errorcode_t ErrorAborted = -3;

// The window of a browser whose main frame this is, or 0 for sub-frames and closing browsers.
Platform::WindowHandle MainFrameWindow(CefBrowser& browser, CefRefPtr<CefFrame> frame) {
    CefRefPtr<CefBrowserHost> host = browser.GetHost();
    return host && frame && frame->IsMain() ? host->GetWindowHandle() : 0;
}

} // namespace

void BrowserClient::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int) {
    PELTO_ASSERT_UI_THREAD();
    Log(LogLevel::Verbose, "Vantrel::BrowserClient::OnLoadStart", "Load Start");
#if PELTO_PAGE_API
    // What a document asked of its frames ends with it.
    if (frame && frame->IsMain())
        ForgetYoutubeUIHiding(browser->GetIdentifier());
#else
    (void)browser;
    (void)frame;
#endif
}

void BrowserClient::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
    PELTO_ASSERT_UI_THREAD();
    Log(LogLevel::Verbose, "Vantrel::BrowserClient::OnLoadEnd", "Load End, httpStatusCode(%d)",
        httpStatusCode);
    // A frame below the main one ends no page load, the preload page's included.
    if (frame && !frame->IsMain()) {
#if PELTO_PAGE_API
        HideYoutubeUIInLoadedFrame(browser, frame);
#endif
        return;
    }
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    if (host && preloadWindow && host->GetWindowHandle() == preloadWindow) {
        FinishPreload();
        return;
    }
    if (const WindowHandle window = MainFrameWindow(*browser, frame); window && ipcServer)
        Pelto::SendFixedEvent(*ipcServer, Pelto::OnLoadEndEventData{window});
}

void BrowserClient::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                cef_errorcode_t errorCode, const CefString& errorText,
                                const CefString& failedUrl) {
    PELTO_ASSERT_UI_THREAD();
    if (errorCode == ErrorAborted)
        return;
    const WindowHandle window = MainFrameWindow(*browser, frame);
    // A preload page that fails never ends its load; it has warmed the engine up all the same, and the host
    // must not wait for ever nor find every later preload refused.
    if (window && window == preloadWindow) {
        FinishPreload();
        return;
    }
    if (!window || !ipcServer)
        return;
    auto event = Pelto::CmdDataFactory::Instance().Create<Pelto::OnLoadErrorEventData>();
    if (!event)
        return;
    event->SetHwnd(window);
    event->SetErrorCode(errorCode);
    event->SetErrorText(errorText.ToString());
    event->SetFailedUrl(failedUrl.ToString());
    Pelto::SendEvent(*ipcServer, Pelto::MakeSerializedMessage(*event));
}

void BrowserClient::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    const CefString& url) {
    PELTO_ASSERT_UI_THREAD();
    if (const WindowHandle window = MainFrameWindow(*browser, frame); window && ipcServer)
        Pelto::SendFixedEvent(*ipcServer, Pelto::OnAddressChangeEventData{window, url.ToString()});
}

} // namespace Vantrel
