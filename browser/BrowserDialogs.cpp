// What a page asks of its user: dialogs, popups, new tabs, cursors and context menus, turned into events for
// the host. No window of the page's own is ever shown.
#include "browser/BrowserClient.h"
#include "browser/BrowserMap.h"
#include "ipc/SendEvent.h"
#include "log/Log.h"
#include "platform/UiThread.h"
#include "platform/Window.h"
#include "wire/CmdDataFactory.h"
#include "wire/FixedEventData.h"
#include "wire/SerializedRecords.h"

namespace Vantrel {

namespace {

// A dialog message reaches the host as at most this many bytes of UTF-8, cut before a whole character.
constexpr std::size_t DialogMessageLimit = 4095;

// The longest prefix of `text` of at most `limit` bytes that does not split a UTF-8 sequence.
std::string CutUtf8(std::string text, std::size_t limit) {
    // Text within the limit comes back whole. Otherwise the cut starts at byte `limit`, the first
    // byte dropped, and steps back over continuation bytes (10xxxxxx) to the lead byte of the
    // split character. For example, with limit 4 on "ab" followed by a three-byte character in
    // bytes 2 to 4, bytes 4 and 3 are continuations and byte 2 is the lead, so the result is "ab".
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

} // namespace

bool BrowserClient::OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString&, cef_jsdialog_type_t type,
                               const CefString& messageText, const CefString&,
                               CefRefPtr<CefJSDialogCallback> callback, bool& suppressMessage) {
    PELTO_ASSERT_UI_THREAD();
    const WindowHandle window = WindowOf(*browser);
    // The callback's address doubles as the id the host hands back to SetJSDialogConfirm. While
    // the map entry holds a reference, the callback stays alive, so no other pending callback can
    // share its address.
    const auto callbackId = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(callback.get()));
    if (ipcServer) {
        if (auto event = Pelto::CmdDataFactory::Instance().Create<Pelto::OnJSDialogEventData>()) {
            event->SetHwnd(window);
            event->SetDialogType(type);
            event->SetMessage(CutUtf8(messageText.ToString(), DialogMessageLimit));
            event->SetCallbackId(callbackId);
            Pelto::SendEvent(*ipcServer, Pelto::MakeSerializedMessage(*event));
        }
    }
    // A confirm dialog with a window and a callback is the only kind kept pending for the host's
    // answer, and returning true tells the engine the answer comes later. Every other dialog is
    // reported to the host and then suppressed, with nothing shown.
    if (type == JSDIALOGTYPE_CONFIRM && window && callback) {
        suppressMessage = false;
        jsDialogCallbacks[callbackId] = {window, callback};
        return true;
    }
    suppressMessage = true;
    return false;
}

void BrowserClient::SetJSDialogConfirm(WindowHandle window, std::int64_t callbackId, bool accept) {
    PELTO_ASSERT_UI_THREAD();
    Log(LogLevel::Debug, "Vantrel::BrowserClient::SetJSDialogConfirm", "SetJSDialogConfirm(%llx, %llx, %d)",
        static_cast<unsigned long long>(window), static_cast<unsigned long long>(callbackId), accept ? 1 : 0);
    CefRefPtr<CefBrowser> browser = FindBrowser(window);
    if (!browser || !browser->GetHost())
        return;
    // A window with no live browser is ignored. So is an id that is unknown, already answered or
    // removed by DropDialogsOf.
    const auto pending = jsDialogCallbacks.find(callbackId);
    if (pending == jsDialogCallbacks.end())
        return;
    // Removed before continuing: the page may open the next dialog from inside the answer.
    CefRefPtr<CefJSDialogCallback> callback = pending->second.callback;
    jsDialogCallbacks.erase(pending);
    callback->Continue(accept, CefString());
}

// Forgets each pending confirm of `window` without answering it. A later SetJSDialogConfirm for
// that window then finds nothing.
void BrowserClient::DropDialogsOf(WindowHandle window) {
    std::erase_if(jsDialogCallbacks, [window](const auto& entry) { return entry.second.window == window; });
}

bool BrowserClient::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                  const CefString& targetUrl, const CefString&,
                                  cef_window_open_disposition_t disposition, bool,
                                  const CefPopupFeatures& features) {
    PELTO_ASSERT_UI_THREAD();
    if (ipcServer)
        Pelto::SendFixedEvent(
            *ipcServer, Pelto::OnBeforePopupEventData{WindowOf(*browser), disposition, features.x, features.y,
                                                      features.width, features.height, targetUrl.ToString()});
    // Returning true cancels the popup in the engine. The host gets only its target, disposition
    // and requested bounds.
    return true;
}

bool BrowserClient::OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                     const CefString& targetUrl, cef_window_open_disposition_t, bool) {
    PELTO_ASSERT_UI_THREAD();
    // This goes out as the same popup event, with the disposition and bounds all zero. Returning
    // true stops the engine from opening the URL itself.
    if (ipcServer)
        Pelto::SendFixedEvent(*ipcServer, Pelto::OnBeforePopupEventData{WindowOf(*browser), 0, 0, 0, 0, 0,
                                                                        targetUrl.ToString()});
    return true;
}

bool BrowserClient::OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) {
    PELTO_ASSERT_UI_THREAD();
    const WindowHandle window = WindowOf(*browser);
    // A missing or destroyed window returns false, which leaves the cursor change to the engine's
    // default handling.
    if (!window || !Platform::IsWindow(window))
        return false;
    if (ipcServer)
        Pelto::SendFixedEvent(*ipcServer, Pelto::OnCursorChangeEventData{window, cursor});
    return true;
}

void BrowserClient::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                        CefRefPtr<CefMenuModel> model) {
    PELTO_ASSERT_UI_THREAD();
    // Clearing the model leaves no items, so no context menu is shown.
    if (model)
        model->Clear();
}

} // namespace Vantrel
