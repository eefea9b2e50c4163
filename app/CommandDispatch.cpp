// Executes the host's commands on the main thread.
#include "app/WebBrowserManager.h"

#include "browser/BrowserClient.h"
#include "crash/CrashReporter.h"
#include "ipc/SendEvent.h"
#include "log/Log.h"
#include "platform/UiThread.h"
#include "platform/WinApiConstants.h"
#include "script/AuthenticationToken.h"
#include "wire/CmdDataFactory.h"
#include "wire/FixedCmdData.h"
#include "wire/FixedEventData.h"
#include "wire/SerializedRecords.h"

#if PELTO_CRASH_TEST_HOOK
#include "app/CrashTestHook.h"
#endif

namespace Vantrel {

using Pelto::BrowserCmdCode;

namespace {

constexpr const char* DispatchTag = "Vantrel::WebBrowserManager::HandleCmd";
constexpr std::size_t RecentCmdCodeLimit = 100;

template <class Record> std::optional<Record> DecodeFixed(const void* payload, std::uint32_t size) {
    std::optional<Record> record =
        payload ? Record::Decode({static_cast<const std::uint8_t*>(payload), size}) : std::nullopt;
    if (!record)
        Log(LogLevel::Warning, DispatchTag, "Malformed payload dropped, code: %d, size: %u",
            static_cast<int>(Record::code), size);
    return record;
}

template <class Record> std::shared_ptr<Record> DecodeSerialized(const void* payload, std::uint32_t size) {
    std::shared_ptr<Record> record = Pelto::CmdDataFactory::Instance().Create<Record>();
    if (!record || !record->Deserialize(static_cast<const std::uint8_t*>(payload), size)) {
        Log(LogLevel::Warning, DispatchTag, "Malformed payload dropped, code: %d, size: %u",
            static_cast<int>(Record::code), size);
        return nullptr;
    }
    return record;
}

// The text up to its first NUL; an empty text stays an empty engine string.
CefString ImeText(const std::u16string& text) {
    return CefString(text.substr(0, text.find(u'\0')));
}

CefRange EngineRange(Pelto::Range range) {
    return {range.from, range.to};
}

std::vector<CefCompositionUnderline>
EngineUnderlines(const std::vector<Pelto::CompositionUnderline>& entries) {
    std::vector<CefCompositionUnderline> underlines;
    underlines.reserve(entries.size());
    for (const Pelto::CompositionUnderline& entry : entries)
        underlines.push_back({EngineRange(entry.range), entry.color, entry.backgroundColor, entry.thick, 0});
    return underlines;
}

} // namespace

WinMsgRoute RouteWinMsg(std::uint32_t message) {
    switch (message) {
    case Platform::WM_KEYDOWN:
    case Platform::WM_KEYUP:
    case Platform::WM_CHAR:
    case Platform::WM_SYSKEYDOWN:
    case Platform::WM_SYSKEYUP:
    case Platform::WM_SYSCHAR:
        return WinMsgRoute::Key;
    case Platform::WM_MOUSEMOVE:
    case Platform::WM_LBUTTONDOWN:
    case Platform::WM_LBUTTONUP:
    case Platform::WM_RBUTTONDOWN:
    case Platform::WM_RBUTTONUP:
    case Platform::WM_MBUTTONDOWN:
    case Platform::WM_MBUTTONUP:
    case Platform::WM_MOUSEWHEEL:
    case Platform::WM_MOUSELEAVE:
        return WinMsgRoute::Mouse;
    default:
        return WinMsgRoute::Drop;
    }
}

bool WebBrowserManager::HandleCmd(const Pelto::IPCCmdDataHeader& header, const void* payload) {
    PELTO_ASSERT_UI_THREAD();
    while (recentCmdCodes.size() >= RecentCmdCodeLimit)
        recentCmdCodes.pop_front();
    recentCmdCodes.push_back(header.cmdCode);
    // A crash while this command runs reports it among the recent ones.
    CrashReporter_UpdateInfo();

    const std::uint32_t size = header.dataSize;
    switch (static_cast<BrowserCmdCode>(header.cmdCode)) {
    case BrowserCmdCode::CreateBrowser:
        if (auto command = DecodeFixed<Pelto::CreateBrowserCmdData>(payload, size)) {
            if (running.load() && client)
                client->CreateBrowser({command->requestId, command->url, command->width, command->height},
                                      command->adapter);
            else
                SendEvent(Pelto::OnAfterCreatedEventData{0, command->requestId, false, {}});
        }
        break;
    case BrowserCmdCode::StopBrowser:
        if (auto command = DecodeFixed<Pelto::StopBrowserCmdData>(payload, size)) {
            Log(LogLevel::Info, DispatchTag, "StopBrowser received, hWnd(%p)",
                reinterpret_cast<void*>(command->hwnd));
            if (client)
                client->DestroyBrowser(command->hwnd);
        }
        break;
    case BrowserCmdCode::ExecuteJavaScript:
        if (auto command = DecodeFixed<Pelto::ExecuteJavaScriptCmdData>(payload, size))
            if (!client || !client->ExecuteJavaScript(command->hwnd, command->requestId, command->script))
                SendEvent(
                    Pelto::ExecuteJavaScriptResultEventData{command->hwnd, command->requestId, false, {}});
        break;
    case BrowserCmdCode::ResizeBrowser:
        if (auto command = DecodeFixed<Pelto::ResizeBrowserCmdData>(payload, size)) {
            Log(LogLevel::Info, DispatchTag, "ResizeBrowser received, hWnd(%p), new size(%u x %u)",
                reinterpret_cast<void*>(command->hwnd), command->width, command->height);
            Pelto::ResizeBrowserResultEventData result{command->hwnd, client != nullptr, {}};
            if (client)
                result.textureInfo = client->ResizeBrowser(command->hwnd, static_cast<int>(command->width),
                                                           static_cast<int>(command->height));
            SendEvent(result);
        }
        break;
    case BrowserCmdCode::LoadUrl:
        if (!client)
            return false;
        if (auto command = DecodeFixed<Pelto::LoadUrlCmdData>(payload, size))
            client->LoadUrl(command->hwnd, command->url);
        break;
    case BrowserCmdCode::SetAudioMute:
        if (auto command = DecodeFixed<Pelto::SetAudioMuteCmdData>(payload, size)) {
            Log(LogLevel::Info, DispatchTag, "SetAudioMute received, hWnd(%p), mute(%d)",
                reinterpret_cast<void*>(command->hwnd), command->mute ? 1 : 0);
            if (client)
                client->SetAudioMuted(command->hwnd, command->mute);
        }
        break;
    case BrowserCmdCode::TerminateApp:
        Log(LogLevel::Info, DispatchTag, "TerminateApp Received");
        Stop();
        break;
    case BrowserCmdCode::ImeCommitText:
        if (auto command = DecodeSerialized<Pelto::ImeCommitTextCmdData>(payload, size)) {
            Log(LogLevel::Info, DispatchTag, "ImeCommitText Received");
            if (client)
                client->ImeCommitText(command->Hwnd(), ImeText(command->Text()),
                                      EngineRange(command->ReplacementRange()), command->RelativeCursorPos());
        }
        break;
    case BrowserCmdCode::ImeSetComposition:
        if (auto command = DecodeSerialized<Pelto::ImeSetCompositionCmdData>(payload, size)) {
            Log(LogLevel::Info, DispatchTag, "ImeSetComposition Received");
            if (client)
                client->ImeSetComposition(
                    command->Hwnd(), ImeText(command->Text()), EngineUnderlines(command->Underlines()),
                    EngineRange(command->ReplacementRange()), EngineRange(command->SelectionRange()));
        }
        break;
    case BrowserCmdCode::ImeCancelComposition:
        if (auto command = DecodeSerialized<Pelto::ImeCancelCompositionCmdData>(payload, size)) {
            Log(LogLevel::Info, DispatchTag, "ImeCancelComposition Received");
            if (client)
                client->ImeCancelComposition(command->Hwnd());
        }
        break;
    case BrowserCmdCode::WinMsg:
        HandleWinMsg(payload, size);
        break;
    case BrowserCmdCode::SetAuthenticationToken:
        if (!client)
            return false;
        if (auto command = DecodeFixed<Pelto::SetAuthenticationTokenCmdData>(payload, size))
            SetAuthenticationToken(command->token);
        break;
    case BrowserCmdCode::SetCookie:
        if (auto command = DecodeSerialized<Pelto::SetCookieCmdData>(payload, size)) {
            Log(LogLevel::Info, DispatchTag, "SetCookie Received");
            SetCookie(command->Url(), command->Name(), command->Value(), command->Path());
        }
        break;
    case BrowserCmdCode::DeleteCookies:
        if (auto command = DecodeSerialized<Pelto::DeleteCookiesCmdData>(payload, size)) {
            Log(LogLevel::Info, DispatchTag, "DeleteCookies Received");
            DeleteCookies(command->Url(), command->Name());
        }
        break;
    case BrowserCmdCode::PreloadBrowser:
        Log(LogLevel::Info, DispatchTag, "PreloadBrowser received");
        if (running.load() && client) {
            Log(LogLevel::Verbose, "Vantrel::WebBrowserManager::PreloadBrowser", "Preload Browser");
            client->PreloadBrowser();
        } else {
            SendEvent(Pelto::PreloadBrowserDoneEventData{true});
        }
        break;
    case BrowserCmdCode::SetJSDialogConfirm:
        Log(LogLevel::Info, DispatchTag, "SetJSDialogConfirm received");
        if (auto command = DecodeFixed<Pelto::SetJSDialogConfirmCmdData>(payload, size)) {
            Log(LogLevel::Debug, "Vantrel::WebBrowserManager::SetJSDialogConfirm",
                "SetJSDialogConfirm(%llx, %llx, %d)", static_cast<unsigned long long>(command->hwnd),
                static_cast<unsigned long long>(command->callbackId), command->accept ? 1 : 0);
            if (client)
                client->SetJSDialogConfirm(command->hwnd, command->callbackId, command->accept);
        }
        break;
    case BrowserCmdCode::SetVolumeLevel:
        Log(LogLevel::Info, DispatchTag, "BrowserCmdCode::SetVolumeLevel");
        if (auto command = DecodeFixed<Pelto::SetVolumeLevelCmdData>(payload, size);
            command && audioController)
            audioController->SetVolume(command->volume);
        break;
    case BrowserCmdCode::ReloadBrowser:
        Log(LogLevel::Info, DispatchTag, "BrowserCmdCode::ReloadBrowser");
        if (auto command = DecodeFixed<Pelto::ReloadBrowserCmdData>(payload, size)) {
            Log(LogLevel::Debug, "Vantrel::WebBrowserManager::ReloadBrowser", "ReloadBrowser(%llx, %d)",
                static_cast<unsigned long long>(command->hwnd), command->ignoreCache ? 1 : 0);
            if (client)
                client->ReloadBrowser(command->hwnd, command->ignoreCache);
        }
#if PELTO_CRASH_TEST_HOOK
        CrashTestHook::CrashIfAsked();
#endif
        break;
    case BrowserCmdCode::ImeFinishComposition:
        if (auto command = DecodeSerialized<Pelto::ImeFinishCompositionCmdData>(payload, size)) {
            Log(LogLevel::Info, DispatchTag, "ImeFinishComposition Received");
            if (client)
                client->ImeFinishComposition(command->Hwnd(), command->KeepSelection());
        }
        break;
    default:
        Log(LogLevel::Warning, DispatchTag, "Invalid Cmd Code Received, code: %u",
            static_cast<unsigned>(header.cmdCode));
        break;
    }
    return true;
}

void WebBrowserManager::HandleWinMsg(const void* payload, std::uint32_t size) {
    auto command = DecodeSerialized<Pelto::WinMsgCmdData>(payload, size);
    if (!command || !client)
        return;
    switch (RouteWinMsg(command->Message())) {
    case WinMsgRoute::Key:
        client->SendKeyEvent(command->Hwnd(), command->Message(), command->WParam(), command->LParam());
        break;
    case WinMsgRoute::Mouse:
        client->SendMouseEvent(command->Hwnd(), command->Message(), command->WParam(), command->LParam());
        break;
    case WinMsgRoute::Drop:
        break;
    }
}

// Cookie texts come from the host; an engine that throws on one must not end the process.
void WebBrowserManager::SetCookie(const std::string& url, const std::string& name, const std::string& value,
                                  const std::string& path) {
    if (!client)
        return;
    try {
        client->SetCookie(url, name, value, path);
    } catch (...) {
        Log(LogLevel::Debug, "Vantrel::WebBrowserManager::SetCookie", "Error: SetCookie");
    }
}

void WebBrowserManager::DeleteCookies(const std::string& url, const std::string& name) {
    if (!client)
        return;
    try {
        client->DeleteCookies(url, name);
    } catch (...) {
        Log(LogLevel::Debug, "Vantrel::WebBrowserManager::DeleteCookies", "Error: DeleteCookies");
    }
}

template <class Event> void WebBrowserManager::SendEvent(const Event& event) {
    if (ipcServer)
        Pelto::SendFixedEvent(*ipcServer, event);
}

} // namespace Vantrel
