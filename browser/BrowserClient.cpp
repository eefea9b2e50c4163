/*
 * Runs the life of each browser in the main process: its hidden window, its DirectX surface, the
 * engine browser and the events the host hears about them. Public entry points first hand
 * themselves to HopToUiThread as a lambda and return if it takes them, so their work runs where
 * HopToUiThread declines. CreateBrowser records the surface and host request id under the window
 * before asking the engine. OnAfterCreated then reports the shared texture, and OnCreateFailed or
 * FailCreate undo the records and report failure. OnBeforeClose removes every per-window entry and
 * destroys the window, and closingAll makes browsers that arrive after DestroyAllBrowser close at
 * once.
 */
#include "browser/BrowserClient.h"

#include "browser/BrowserMap.h"
#include "browser/UiThread.h"
#include "ipc/SendEvent.h"
#include "log/Log.h"
#include "platform/OsVersion.h"
#include "platform/Settings.h"
#include "platform/UiThread.h"
#include "platform/Window.h"
#include "render/IDirectXHelper.h"
#include "wire/FixedEventData.h"
#if PELTO_PAGE_API
#include "script/VideoUiHiding.h"
#endif

namespace Vantrel {

namespace {

// A page that starts the renderer and network stack without fetching anything.
constexpr char DefaultPreloadUrl[] = "data:text/html,<!doctype html><title>preload</title>";

} // namespace

// Only the major, minor and build numbers decide the class; any pair not matched below, such as
// 5.0 or 7.0, gives WindowsUnknown.
WindowsVersion ClassifyWindowsVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
    if (major == 5 && minor >= 1)
        return WindowsXP;
    // Minors 0 to 3 of major 6 map to consecutive enumerators counted from WindowsVista: 6.1 gives
    // 2 + 1 = 3, Windows7, and 6.3 gives 5, Windows81.
    if (major == 6 && minor <= 3)
        return static_cast<WindowsVersion>(WindowsVista + static_cast<std::int32_t>(minor));
    // Windows 10 and 11 both report major 10, so the build tells them apart: build 19045 gives
    // Windows10 and build 22631 gives Windows11.
    if (major == 10)
        return build < 22000 ? Windows10 : Windows11;
    return WindowsUnknown;
}

std::string PreloadStartUrl() {
    // A missing setting falls back to the built-in data URL; a present setting is used as it
    // stands, even if empty.
    return Platform::ReadSetting("PreloadUrl").value_or(DefaultPreloadUrl);
}

BrowserClient::BrowserClient(PeltoIPCServer* server) : ipcServer(server) {
    // The version is read once here, so GetWindowsVersion never changes for the life of the
    // client.
    InitWindowsVersion();
}

BrowserClient::~BrowserClient() = default;

void BrowserClient::InitWindowsVersion() {
    const Platform::OsVersion version = Platform::GetOsVersion();
    windowsVersion = ClassifyWindowsVersion(version.major, version.minor, version.build);
    Log(LogLevel::Info, "Vantrel::BrowserClient::InitWindowsVersion",
        "Windows Version major(%u), minor(%u), enum(%u)", version.major, version.minor,
        static_cast<unsigned>(windowsVersion));
}

void BrowserClient::CreateBrowser(const BrowserCreateRequest& request, const Pelto::DxAdapterInfo& adapter) {
    // The lambda holds a reference-counted pointer to keep the client alive until the handed-off
    // call runs, and copies request and adapter because the caller's references may be gone by
    // then.
    if (HopToUiThread([self = CefRefPtr<BrowserClient>(this), request, adapter] {
            self->CreateBrowser(request, adapter);
        }))
        return;
    constexpr const char* Tag = "Vantrel::BrowserClient::CreateBrowser";
    // A size the surface cannot hold would exhaust memory; the host hears of it as a failed creation.
    if (!IsValidBrowserSize(request.width, request.height)) {
        Log(LogLevel::Error, Tag, "invalid browser size(%d x %d), request(%d)", request.width, request.height,
            request.requestId);
        // Nothing has been made yet, so window 0 tells FailCreate there is nothing to release.
        FailCreate(0, request.requestId);
        return;
    }
    // The window comes first because the surface is made for it.
    const WindowHandle window = MakeWindow(request.width, request.height);
    if (!window) {
        Log(LogLevel::Error, Tag, "MakeWindow failed");
        FailCreate(0, request.requestId);
        return;
    }
    Log(LogLevel::Debug, Tag, "Window created, hwnd(%p)", reinterpret_cast<void*>(window));
    std::shared_ptr<IDirectXHelper> surface =
        MakeDirectXHelper(request.width, request.height, window, adapter);
    if (!surface) {
        Log(LogLevel::Error, Tag, "could not allocate dx helper");
        FailCreate(window, request.requestId);
        return;
    }
    // Both records go in before MakeBrowser because OnAfterCreated looks up the host id by window,
    // and SendAfterCreated looks up the surface. Without them the created event would never be
    // sent.
    surfaces.emplace(window, std::move(surface));
    hostIds.emplace(window, request.requestId);
    if (!MakeBrowser(request.url, window)) {
        // The engine cannot make browsers now (Chromium is gone and not yet back).
        Log(LogLevel::Error, Tag, "the engine could not create the browser, request(%d)", request.requestId);
        // FailCreate erases both records made above and destroys the window.
        FailCreate(window, request.requestId);
    }
}

// A host always learns what became of its create: a browser, or this. Whatever was made for it goes.
void BrowserClient::FailCreate(WindowHandle window, std::int32_t requestId) {
    // Window 0 means nothing was made: only the failure event is sent.
    if (window) {
        surfaces.erase(window);
        hostIds.erase(window);
        Platform::DestroyWindow(window);
    }
    if (ipcServer)
        Pelto::SendFixedEvent(*ipcServer, Pelto::OnAfterCreatedEventData{0, requestId, false, {}});
}

void BrowserClient::PreloadBrowser() {
    if (HopToUiThread([self = CefRefPtr<BrowserClient>(this)] { self->PreloadBrowser(); }))
        return;
    // At most one preload runs at a time; a second call while one is pending is ignored.
    if (preloadWindow)
        return;
    constexpr const char* Tag = "Vantrel::BrowserClient::PreloadBrowser";
    // The preload browser gets a small window and no surface or host id, so OnAfterCreated never
    // reports it as a create.
    preloadWindow = MakeWindow(50, 50);
    if (!preloadWindow) {
        Log(LogLevel::Error, Tag, "MakeWindow failed");
        return;
    }
    Log(LogLevel::Debug, Tag, "Window created, hwnd(%p)", reinterpret_cast<void*>(preloadWindow));
    if (!MakeBrowser(PreloadStartUrl(), preloadWindow)) {
        Log(LogLevel::Error, Tag, "the engine could not create the preload browser");
        FailPreload();
    }
}

// The preload browser will not be made: its window goes, the host hears of it, and a later preload may try
// again.
void BrowserClient::FailPreload() {
    Platform::DestroyWindow(preloadWindow);
    // Clearing the handle lets a later PreloadBrowser start again.
    preloadWindow = 0;
    if (ipcServer)
        Pelto::SendFixedEvent(*ipcServer, Pelto::PreloadBrowserDoneEventData{true});
}

// The browser renders off-screen, tied to the hidden window, at 60 frames per second, and page
// scripts may close it. False means the engine did not start the creation, so no creation callback
// will come.
bool BrowserClient::MakeBrowser(const std::string& url, WindowHandle window) {
    CefWindowInfo windowInfo;
    windowInfo.SetAsWindowless(window);
    CefBrowserSettings settings;
    settings.windowless_frame_rate = 60;
    settings.javascript_close_windows = STATE_ENABLED;
    return CefBrowserHost::CreateBrowser(windowInfo, this, url, settings);
}

void BrowserClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    PELTO_ASSERT_UI_THREAD();
    Log(LogLevel::Verbose, "Vantrel::BrowserClient::OnAfterCreated", "Browser created, id(%u)",
        static_cast<unsigned>(browser->GetIdentifier()));
    const WindowHandle window = browser->GetHost()->GetWindowHandle();
    // Every browser is mapped by its window, the preload browser included, so FindBrowser and the
    // close path reach it.
    browserMap[window] = browser;
    // The preload browser is neither counted in browserIds nor reported to the host.
    if (window != preloadWindow) {
        browserIds.insert(browser->GetIdentifier());
        auto hostId = hostIds.find(window);
        // Only windows made by CreateBrowser have a host id; others get no created event.
        if (hostId != hostIds.end())
            SendAfterCreated(window, hostId->second);
    }
    // A create that was still on its way when every browser was closed: the host has heard of it now, so
    // it gets its close too, and the shutdown does not wait for a browser nobody closes.
    if (closingAll)
        DestroyBrowser(window);
}

void BrowserClient::OnCreateFailed(CefWindowHandle window) {
    PELTO_ASSERT_UI_THREAD();
    // Checking for a nonzero window keeps a failed create with window 0 from being taken for the
    // preload when no preload is pending.
    if (window && window == preloadWindow) {
        Log(LogLevel::Error, "Vantrel::BrowserClient::OnCreateFailed", "the preload browser was not created");
        FailPreload();
    } else if (const auto hostId = hostIds.find(window); hostId != hostIds.end()) {
        const std::int32_t requestId = hostId->second;
        Log(LogLevel::Error, "Vantrel::BrowserClient::OnCreateFailed",
            "the browser was not created, request(%d)", requestId);
        FailCreate(window, requestId);
    }
}

void BrowserClient::SendAfterCreated(WindowHandle window, std::int32_t requestId) {
    // The event starts as a failure and becomes a success only when the surface exists and yields
    // its texture info. It is sent either way, so the host always gets an answer.
    Pelto::OnAfterCreatedEventData event{0, requestId, false, {}};
    if (std::shared_ptr<IDirectXHelper> surface = SurfaceOf(window)) {
        if (surface->GetSharedTextureInfo(event.textureInfo)) {
            event.success = true;
            event.hwnd = event.textureInfo.windowHandle;
        } else {
            Log(LogLevel::Error, "Vantrel::BrowserClient::OnAfterCreated",
                "could not get shared texture info");
        }
    }
    if (ipcServer)
        Pelto::SendFixedEvent(*ipcServer, event);
}

// The preload browser has warmed the engine up: close it and tell the host.
void BrowserClient::FinishPreload() {
    // The window is copied before preloadWindow is cleared because the posted close runs later on
    // the UI thread. Clearing at once lets a new preload start and stops creation callbacks
    // treating this window as the preload.
    const WindowHandle window = preloadWindow;
    Log(LogLevel::Verbose, "Vantrel::BrowserClient::OnLoadEnd", "OnLoadEnd Destroy PreloadBrowser ");
    CefPostTask(TID_UI, [self = CefRefPtr<BrowserClient>(this), window] { self->DestroyBrowser(window); });
    preloadWindow = 0;
    if (ipcServer)
        Pelto::SendFixedEvent(*ipcServer, Pelto::PreloadBrowserDoneEventData{});
}

// This only starts the close; the records and the window are released in OnBeforeClose. A repeated
// call for a window already gone only logs a warning.
void BrowserClient::DestroyBrowser(WindowHandle window) {
    if (HopToUiThread([self = CefRefPtr<BrowserClient>(this), window] { self->DestroyBrowser(window); }))
        return;
    constexpr const char* Tag = "Vantrel::BrowserClient::DestroyBrowser";
    void* windowPointer = reinterpret_cast<void*>(window);
    Log(LogLevel::Debug, Tag, "Requesting to close browser for window %p", windowPointer);
    CefRefPtr<CefBrowser> browser = FindBrowser(window);
    if (!browser) {
        Log(LogLevel::Warning, Tag,
            "DestroyBrowser: Browser for window %p not found. It might be already closed.", windowPointer);
        return;
    }
    if (CefRefPtr<CefBrowserHost> host = browser->GetHost())
        host->TryCloseBrowser();
    else
        Log(LogLevel::Debug, Tag,
            "DestroyBrowser: Host for window %p is null. Assuming it's already closing.", windowPointer);
}

void BrowserClient::DestroyAllBrowser(std::function<void()> done) {
    if (HopToUiThread([self = CefRefPtr<BrowserClient>(this), done] { self->DestroyAllBrowser(done); }))
        return;
    Log(LogLevel::Verbose, "Vantrel::BrowserClient::DestroyAllBrowser", "Requesting to destroy all browsers");
    closingAll = true;
    // The windows are copied first so the loop never walks browserMap while closes may remove
    // entries from it.
    std::vector<WindowHandle> windows;
    for (const auto& entry : browserMap)
        windows.push_back(entry.first);
    for (WindowHandle window : windows)
        DestroyBrowser(window);
    // done runs once every close has been requested, not once the browsers have gone.
    if (done)
        done();
}

bool BrowserClient::DoClose(CefRefPtr<CefBrowser> browser) {
    PELTO_ASSERT_UI_THREAD();
    constexpr const char* Tag = "Vantrel::BrowserClient::DoClose";
    Log(LogLevel::Verbose, Tag, "Browser destroyed, id(%u)", static_cast<unsigned>(browser->GetIdentifier()));
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    const WindowHandle window = host ? host->GetWindowHandle() : 0;
    if (Platform::IsWindow(window))
        Log(LogLevel::Verbose, Tag, "still alive (%d)", static_cast<int>(window));
    // Returning false lets the engine go on closing the browser; this method only logs whether the
    // window still exists.
    return false;
}

void BrowserClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    PELTO_ASSERT_UI_THREAD();
    Log(LogLevel::Verbose, "Vantrel::BrowserClient::OnBeforeClose", "Browser is about to destroyed, id(%u)",
        static_cast<unsigned>(browser->GetIdentifier()));
    const WindowHandle window = browser->GetHost()->GetWindowHandle();
    // Every entry keyed by this window is removed, so a later call for the window finds no
    // browser, surface, host id or dialog.
    surfaces.erase(window);
    if (ipcServer)
        Pelto::SendFixedEvent(*ipcServer, Pelto::OnBeforeCloseEventData{window});
    browserMap.erase(window);
    browserIds.erase(browser->GetIdentifier());
    hostIds.erase(window);
    DropDialogsOf(window);
#if PELTO_PAGE_API
    ForgetYoutubeUIHiding(browser->GetIdentifier());
#endif
    // The window served only this browser; keeping it would leak one window per browser ever made.
    Platform::DestroyWindow(window);
}

void BrowserClient::Cleanup() {
    if (HopToUiThread([self = CefRefPtr<BrowserClient>(this)] { self->Cleanup(); }))
        return;
    Log(LogLevel::Info, "Vantrel::BrowserClient::Cleanup", "Calling CefQuitMessageLoop");
    // Posts the quit message with exit code 0 to the UI thread's message loop.
    Platform::PostQuitMessage(0);
}

void BrowserClient::LoadUrl(WindowHandle window, const std::string& url) {
    if (HopToUiThread([self = CefRefPtr<BrowserClient>(this), window, url] { self->LoadUrl(window, url); }))
        return;
    // An unknown window or a browser without a main frame is ignored silently.
    CefRefPtr<CefBrowser> browser = FindBrowser(window);
    if (CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr)
        frame->LoadURL(url);
}

void BrowserClient::ReloadBrowser(WindowHandle window, bool ignoreCache) {
    // Unlike LoadUrl, this does not hand itself to the UI thread; callers must already be on it.
    PELTO_ASSERT_UI_THREAD();
    Log(LogLevel::Debug, "Vantrel::BrowserClient::ReloadBrowser", "ReloadBrowser(%llx, %d)",
        static_cast<unsigned long long>(window), ignoreCache ? 1 : 0);
    CefRefPtr<CefBrowser> browser = FindBrowser(window);
    if (!browser)
        return;
    if (ignoreCache)
        browser->ReloadIgnoreCache();
    else
        browser->Reload();
}

Platform::WindowHandle WindowOf(CefBrowser& browser) {
    CefRefPtr<CefBrowserHost> host = browser.GetHost();
    // A browser whose host is gone yields 0.
    return host ? host->GetWindowHandle() : 0;
}

bool BrowserClient::GetRunningBrowserUrls(std::vector<std::string>& out) {
    PELTO_ASSERT_UI_THREAD();
    // URLs are gathered locally so out stays untouched when there are none. The preload browser is
    // in browserMap and is listed too, and browsers without a main frame are skipped.
    std::vector<std::string> urls;
    for (const auto& [window, browser] : browserMap)
        if (CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr)
            urls.push_back(frame->GetURL().ToString());
    if (urls.empty())
        return false;
    out = std::move(urls);
    return true;
}

std::shared_ptr<IDirectXHelper> BrowserClient::SurfaceOf(WindowHandle window) const {
    PELTO_ASSERT_UI_THREAD();
    auto found = surfaces.find(window);
    // The returned shared pointer keeps the surface alive for the caller even if OnBeforeClose
    // erases it meanwhile.
    return found == surfaces.end() ? nullptr : found->second;
}

} // namespace Vantrel
