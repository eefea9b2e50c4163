/*
 * Creates the popup windows that host browsers and handles their window messages. MakeWindow
 * registers a class whose procedure, WindowMessageCallback, looks up the browser for each window
 * handle. It closes the browser on WM_DESTROY and hands focus changes to the engine's UI thread.
 * When a page's modal dialog sits idle, it raises the dialog and reports it to the host over IPC.
 * lastModalDialog is shared across all windows, so repeated idle messages for the same active
 * dialog are dropped. Messages for a window with no browser go straight to the default procedure.
 */
#include "browser/BrowserClient.h"
#include "browser/BrowserMap.h"
#include "browser/UiThread.h"
#include "ipc/SendEvent.h"
#include "log/Log.h"
#include "platform/WinApiConstants.h"
#include "wire/FixedEventData.h"

#include <cerrno>

namespace Vantrel {

namespace {

constexpr const char* WindowTag = "Vantrel::BrowserClient::WindowMessageCallback";
constexpr char BrowserWindowClass[] = "PeltoWebBrowserClass";

// The dialog handled last, for any browser window, or 0 before the first.
Platform::WindowHandle lastModalDialog = 0;

// Brings an idle modal dialog of the page forward and tells the host about it once per activation.
void OnDialogIdle(CefRefPtr<CefBrowser> browser, Platform::WindowHandle dialog) {
    const Platform::WindowHandle active = Platform::GetActiveWindow();
    // WM_ENTERIDLE keeps arriving while a dialog waits, so the dialog is skipped only when it was
    // already handled and is still the active window; once another window takes activation, the
    // next idle message raises and reports it again.
    if (dialog == lastModalDialog && dialog == active)
        return;
    lastModalDialog = dialog;
    Log(LogLevel::Verbose, WindowTag, "WM_ENTERIDLE %llx, %llx, %llx",
        static_cast<unsigned long long>(active), static_cast<unsigned long long>(Platform::GetFocus()),
        static_cast<unsigned long long>(dialog));
    // NOSIZE and NOMOVE make the zero coordinates and size meaningless; the call only reorders the
    // dialog and shows it.
    Platform::SetWindowPos(dialog, Platform::HWND_NOTOPMOST, 0, 0, 0, 0,
                           Platform::SWP_NOSIZE | Platform::SWP_NOMOVE | Platform::SWP_SHOWWINDOW);
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    if (!host)
        return;
    CefRefPtr<CefClient> owner = host->GetClient();
    // Only a BrowserClient has the IPC server the event goes through; a host owned by any other
    // client type sends no event.
    auto* client = dynamic_cast<BrowserClient*>(owner.get());
    if (!client)
        return;
    const CefWindowHandle window = host->GetWindowHandle();
    Log(LogLevel::Debug, "Vantrel::BrowserClient::SendOnModalDialog", "modal dialog %llx of window %llx",
        static_cast<unsigned long long>(dialog), static_cast<unsigned long long>(window));
    if (PeltoIPCServer* server = client->IpcServer())
        Pelto::SendFixedEvent(*server, Pelto::OnModalDialogEventData{window, dialog});
}

Platform::LResult WindowMessageCallback(Platform::WindowHandle window, std::uint32_t message,
                                        std::uint64_t wParam, std::int64_t lParam) {
    CefRefPtr<CefBrowser> browser = FindBrowser(window);
    if (!browser) {
        Log(LogLevel::Debug, WindowTag, "no browser found.. window(%p)", reinterpret_cast<void*>(window));
        return Platform::DefWindowProc(window, message, wParam, lParam);
    }
    switch (message) {
    case Platform::WM_DESTROY:
        Log(LogLevel::Verbose, WindowTag, "WM_DESTROY received, browser id: %d", browser->GetIdentifier());
        // Not forced, so the page's unload handling may still run; 0 is returned without the
        // default procedure.
        if (CefRefPtr<CefBrowserHost> host = browser->GetHost())
            host->CloseBrowser(false);
        return 0;
    case Platform::WM_SETFOCUS:
    case Platform::WM_KILLFOCUS:
        if (CefRefPtr<CefBrowserHost> host = browser->GetHost()) {
            const bool focus = message == Platform::WM_SETFOCUS;
            // The posted lambda holds its own reference to the host, keeping it alive until the
            // task runs.
            CefPostTask(TID_UI, [host, focus] { host->SetFocus(focus); });
        }
        break;
    case Platform::WM_ENTERIDLE:
        // For WM_ENTERIDLE with MSGF_DIALOGBOX, lParam is the handle of the dialog that is idle.
        if (wParam == Platform::MSGF_DIALOGBOX)
            OnDialogIdle(browser, static_cast<Platform::WindowHandle>(lParam));
        break;
    default:
        break;
    }
    return Platform::DefWindowProc(window, message, wParam, lParam);
}

} // namespace

// The window opens at 200,200 with the given size; 0 is returned, after logging errno, when
// creation fails.
Platform::WindowHandle BrowserClient::MakeWindow(int width, int height) {
    // Registering again fails harmlessly, so every call may try.
    Platform::RegisterWindowClass(
        {BrowserWindowClass, Platform::CS_HREDRAW | Platform::CS_VREDRAW, &WindowMessageCallback});
    const Platform::WindowHandle window =
        Platform::CreateWindow(BrowserWindowClass, Platform::WS_POPUP, 200, 200, width, height);
    if (!window)
        Log(LogLevel::Error, "Vantrel::BrowserClient::MakeWindow", "CreateWindow Failed, err: %d", errno);
    return window;
}

} // namespace Vantrel
