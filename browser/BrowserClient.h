// The engine client of the main process: owns every browser, its hidden window and its surface.
#pragma once

#include "engine/CefClient.h"
#include "platform/Window.h"
#include "wire/SharedTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Vantrel {

class IDirectXHelper;
class PeltoIPCServer;

/// What the host's create-browser command asks for.
struct BrowserCreateRequest {
    std::int32_t requestId = 0;
    std::string url;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// The Windows version class: which surface kinds the system may use.
enum WindowsVersion : std::int32_t {
    WindowsUnknown = 0,
    WindowsXP = 1,
    WindowsVista = 2,
    Windows7 = 3,
    Windows8 = 4,
    Windows81 = 5,
    Windows10 = 6,
    Windows11 = 7,
};

/// Version class of an operating-system version.
WindowsVersion ClassifyWindowsVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

/// The start page of the preload browser: setting "PreloadUrl", else a light local page.
std::string PreloadStartUrl();

/// Largest width or height a browser may have; larger requests are refused.
constexpr std::int32_t MaxBrowserSize = 16384;

/// Whether a browser (and its surface) may have this size.
constexpr bool IsValidBrowserSize(int width, int height) {
    return width > 0 && height > 0 && width <= MaxBrowserSize && height <= MaxBrowserSize;
}

/// The hidden window of `browser`, or 0.
Platform::WindowHandle WindowOf(CefBrowser& browser);

class BrowserClient : public CefClient,
                      public CefDisplayHandler,
                      public CefLifeSpanHandler,
                      public CefRenderHandler,
                      public CefLoadHandler,
                      public CefJSDialogHandler,
                      public CefContextMenuHandler,
                      public CefRequestHandler {
public:
    using WindowHandle = Platform::WindowHandle;

    explicit BrowserClient(PeltoIPCServer* server);
    ~BrowserClient() override;

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    /// Messages of the pages' renderers: close the browser, forward to the host, answer a page API call.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) override;

    // CefLifeSpanHandler
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    /// The host hears of the failed creation (a failed created event, or a refused preload), and the window
    /// and texture made for it go.
    void OnCreateFailed(CefWindowHandle window) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefRenderHandler
    void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
    void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type, const RectList& dirtyRects,
                 const void* buffer, int width, int height) override;
    void* GetPaintDestination(CefRefPtr<CefBrowser> browser, int width, int height,
                              std::size_t& rowPitch) override;
    void OnPaintWritten(CefRefPtr<CefBrowser> browser, const RectList& dirtyRects) override;
    void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& selectedRange,
                                      const RectList& characterBounds) override;

    // CefDisplayHandler
    void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         const CefString& url) override;
    bool OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) override;

    // CefLifeSpanHandler: popups are reported, never created.
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& targetUrl,
                       const CefString& targetFrameName, cef_window_open_disposition_t disposition,
                       bool userGesture, const CefPopupFeatures& features) override;

    // CefRequestHandler
    bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          const CefString& targetUrl, cef_window_open_disposition_t disposition,
                          bool userGesture) override;
    /// Logs the renderer's end at ERROR with the browser's window and URL and writes a crash report.
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;

    // CefJSDialogHandler
    bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& originUrl, cef_jsdialog_type_t type,
                    const CefString& messageText, const CefString& defaultPromptText,
                    CefRefPtr<CefJSDialogCallback> callback, bool& suppressMessage) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefMenuModel> model) override;

    // CefLoadHandler
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int transitionType) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t errorCode,
                     const CefString& errorText, const CefString& failedUrl) override;

    /// Creates a hidden window, its surface and then the browser; any thread.
    void CreateBrowser(const BrowserCreateRequest& request, const Pelto::DxAdapterInfo& adapter);
    /// Creates a throw-away browser that warms the engine up; any thread.
    void PreloadBrowser();
    /// Starts closing the browser of `window`; any thread.
    void DestroyBrowser(WindowHandle window);
    /// Starts closing every browser, then calls `done` (may be empty); any thread.
    void DestroyAllBrowser(std::function<void()> done);
    /// Ends the main message loop; any thread.
    void Cleanup();
    /// Resizes the surface and the view of `window`; the new texture, or an empty one when nothing was
    /// resized. From another thread the resize is posted and the result is empty: nobody waits for it.
    Pelto::SharedTextureInfo ResizeBrowser(WindowHandle window, int width, int height);
    /// Navigates the main frame of `window`; any thread.
    void LoadUrl(WindowHandle window, const std::string& url);
    /// Reloads the page of `window`, bypassing the cache when asked.
    void ReloadBrowser(WindowHandle window, bool ignoreCache);
    /// Forwards a key window message (key down/up, character, their system variants) to the page of
    /// `window`; UI thread. The engine call is posted, so it runs after the current turn, in message order.
    void SendKeyEvent(WindowHandle window, std::uint32_t message, std::uint64_t keyCode,
                      std::uint64_t keyParam);
    /// Forwards a mouse window message (move, button down/up, wheel, leave) to the page of `window`; UI
    /// thread.
    void SendMouseEvent(WindowHandle window, std::uint32_t message, std::uint64_t mouseFlags,
                        std::uint64_t position);
    /// Engine event flags of a key message: modifier keys and lock states from GetKeyState, plus the keypad
    /// and left/right flags of the key itself.
    static std::uint32_t ComputeKeyModifiers(std::uint64_t keyCode, std::uint64_t keyParam);
    /// Engine event flags of a mouse message: buttons, Shift and Ctrl from its MK_ flags, Alt and the lock
    /// states from GetKeyState.
    static std::uint32_t ComputeMouseModifiers(std::uint64_t mouseFlags);

    /// Sets the IME composition of the page of `window`; UI thread, engine call posted.
    void ImeSetComposition(WindowHandle window, const CefString& text,
                           const std::vector<CefCompositionUnderline>& underlines,
                           const CefRange& replacementRange, const CefRange& selectionRange);
    /// Commits `text` in place of the composition (or of `replacementRange`); UI thread, engine call posted.
    void ImeCommitText(WindowHandle window, const CefString& text, const CefRange& replacementRange,
                       int relativeCursorPos);
    /// Commits the composition as it stands; UI thread, engine call posted.
    void ImeFinishComposition(WindowHandle window, bool keepSelection);
    /// Drops the composition; UI thread, engine call posted.
    void ImeCancelComposition(WindowHandle window);

    /// Continues the pending confirm dialog `callbackId` with the host's answer; unknown ids are ignored.
    void SetJSDialogConfirm(WindowHandle window, std::int64_t callbackId, bool accept);
    /// Sets a cookie for `url` in the engine's global store; invalid URLs and names are refused.
    void SetCookie(const std::string& url, const std::string& name, const std::string& value,
                   const std::string& path);
    /// Deletes the cookies of `url` named `name` (empty texts widen the match, as the engine defines).
    void DeleteCookies(const std::string& url, const std::string& name);
    /// Mutes or unmutes the audio of the page of `window`.
    void SetAudioMuted(WindowHandle window, bool mute);
    /// Asks the page of `window` to run `script`; its result reaches the host later as event 20 with `id`.
    /// False when there is no such browser.
    bool ExecuteJavaScript(WindowHandle window, std::int32_t id, std::string script);
    /// Main-frame URLs of every live browser; false (and `out` untouched) when there is none.
    bool GetRunningBrowserUrls(std::vector<std::string>& out);

    /// Surface of `window`, or null.
    std::shared_ptr<IDirectXHelper> SurfaceOf(WindowHandle window) const;
    PeltoIPCServer* IpcServer() const { return ipcServer; }
    WindowHandle PreloadWindow() const { return preloadWindow; }
    std::int32_t SucceededDxVersion() const { return succeededDxVersion; }
    std::int32_t GetWindowsVersion() const { return windowsVersion; }
    bool PopupVisible() const { return popupVisible; }

    /// Creates a hidden popup window of that size for a browser; 0 on failure.
    static WindowHandle MakeWindow(int width, int height);

private:
    void InitWindowsVersion();
    bool MakeBrowser(const std::string& url, WindowHandle window);
    std::shared_ptr<IDirectXHelper> MakeDirectXHelper(int width, int height, WindowHandle window,
                                                      const Pelto::DxAdapterInfo& adapter);
    void SendAfterCreated(WindowHandle window, std::int32_t requestId);
    /// Sends the failed created event of `requestId` and releases what was made for it (`window` may be 0).
    void FailCreate(WindowHandle window, std::int32_t requestId);
    void FailPreload();
    void FinishPreload();
    /// Releases, without answering, the dialogs of a browser that closes.
    void DropDialogsOf(WindowHandle window);
    void ViewPainted(CefBrowser& browser);

    PeltoIPCServer* ipcServer;
    std::set<std::int32_t> browserIds;
    std::map<WindowHandle, std::shared_ptr<IDirectXHelper>> surfaces;
    std::int32_t windowsVersion = WindowsUnknown;
    std::int32_t succeededDxVersion = 0;
    WindowHandle preloadWindow = 0;
    std::map<WindowHandle, std::int32_t> hostIds;
    bool popupVisible = false;
    // The surface an engine is decoding a frame into, between GetPaintDestination and OnPaintWritten.
    std::shared_ptr<IDirectXHelper> writingSurface;
    // Confirm dialogs waiting for the host, by the id the host was given.
    struct PendingDialog {
        WindowHandle window = 0;
        CefRefPtr<CefJSDialogCallback> callback;
    };
    std::map<std::int64_t, PendingDialog> jsDialogCallbacks;
    bool closingAll = false;

    IMPLEMENT_REFCOUNTING(BrowserClient);
};

} // namespace Vantrel
