// Script in pages: the host's script requests and the messages the pages' renderers send back.
#include "browser/BrowserClient.h"

#include "browser/BrowserMap.h"
#include "engine/CefBrowser.h"
#include "engine/ScriptMessages.h"
#include "ipc/SendEvent.h"
#include "log/Log.h"
#include "platform/UiThread.h"
#include "script/ProcessMessages.h"
#include "wire/FixedEventData.h"
#if PELTO_PAGE_API
#include "script/JavaScriptAPI.h"
#endif

namespace Vantrel {

// True only means the request was posted to the renderer; the outcome arrives later as
// Engine::ExecuteJsResult in OnProcessMessageReceived. An unknown window returns false silently.
bool BrowserClient::ExecuteJavaScript(WindowHandle window, std::int32_t id, std::string script) {
    PELTO_ASSERT_UI_THREAD();
    const auto entry = browserMap.find(window);
    if (entry == browserMap.end())
        return false;
    // The window is known but its browser pointer is null, which is logged as an error.
    if (!entry->second) {
        Log(LogLevel::Error, "Vantrel::BrowserClient::ExecuteJavaScript", "could not find browser, hwnd(%p)",
            reinterpret_cast<void*>(window));
        return false;
    }
    CefRefPtr<CefFrame> frame = entry->second->GetMainFrame();
    if (!frame)
        return false;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(Engine::ExecuteJsRequest);
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // Index 0 holds the script and index 1 the caller's id; the result handler below reads its id
    // from index 2 of its own message.
    arguments->SetSize(2);
    arguments->SetString(0, script);
    arguments->SetInt(1, id);
    frame->SendProcessMessage(PID_RENDERER, message);
    return true;
}

// Dispatches on the message name; each known name returns before the final warning. Replies go to
// the host over IPC when a server is set and are dropped silently otherwise.
bool BrowserClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefProcessId,
                                             CefRefPtr<CefProcessMessage> message) {
    PELTO_ASSERT_UI_THREAD();
    constexpr const char* Tag = "Vantrel::BrowserClient::OnProcessMessageReceived";
    const std::string name = message->GetName().ToString();
    Log(LogLevel::Verbose, Tag, "BrowserClient::received message: %s, browserId(%u)", name.c_str(),
        static_cast<unsigned>(browser->GetIdentifier()));
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    // 0 when the browser has no host; events below then carry window 0.
    const WindowHandle window = host ? host->GetWindowHandle() : 0;
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // Without a host there is no window to destroy, but the message still counts as handled.
    if (name == DestroyMessage) {
        if (host)
            DestroyBrowser(window);
        return true;
    }
    // Index 0 is the API name and index 1 the string passed along to JavaScriptAPI::APICall.
    if (name == InternalJsObjectCallbackMessage) {
        const std::string apiName = arguments->GetString(0).ToString();
        Log(LogLevel::Verbose, Tag, "BrowserClient:: CEF_IPC_MESSAGE_INTERNAL_JS_OBJECT_CALLBACK %s",
            apiName.c_str());
#if PELTO_PAGE_API
        JavaScriptAPI::APICall(browser, apiName, arguments->GetString(1).ToString());
#else
        Log(LogLevel::Error, Tag, "page API call %s not answered: this build has no page API",
            apiName.c_str());
#endif
        return true;
    }
    // Both strings go to the host unchanged, tagged with the browser's window.
    if (name == JsObjectCallbackMessage) {
        if (ipcServer)
            Pelto::SendFixedEvent(*ipcServer,
                                  Pelto::JSObjectCallbackEventData{window, arguments->GetString(0).ToString(),
                                                                   arguments->GetString(1).ToString()});
        return true;
    }
    // Index 0 is the success flag, 1 the result text and 2 the id given to ExecuteJavaScript.
    if (name == Engine::ExecuteJsResult) {
        if (ipcServer)
            Pelto::SendFixedEvent(*ipcServer, Pelto::ExecuteJavaScriptResultEventData{
                                                  window, arguments->GetInt(2), arguments->GetBool(0),
                                                  arguments->GetString(1).ToString()});
        return false;
    }
    // Unknown names are logged and left unhandled.
    Log(LogLevel::Warning, Tag, "unexpected message: %s", name.c_str());
    return false;
}

} // namespace Vantrel
