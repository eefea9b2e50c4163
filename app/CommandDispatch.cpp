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

#include <algorithm>
#include <array>

#if PELTO_CRASH_TEST_HOOK
#include "app/CrashTestHook.h"
#endif

namespace Vantrel {

using Pelto::BrowserCmdCode;

namespace {

constexpr const char* DispatchTag = "Vantrel::WebBrowserManager::HandleCmd";
// HandleCmd keeps at most this many of the latest command codes for crash reports. Older codes
// drop off the front.
constexpr std::size_t RecentCmdCodeLimit = 100;

// Shared by both decoders, so a dropped payload is logged the same way for every record kind. size
// is the header's dataSize.
void LogMalformed(BrowserCmdCode code, std::uint32_t size) {
    Log(LogLevel::Warning, DispatchTag, "Malformed payload dropped, code: %d, size: %u",
        static_cast<int>(code), size);
}

// A null payload is treated like one that Record::Decode rejects: nothing is decoded, and the drop
// is logged under the record's own code.
template <class Record> std::optional<Record> DecodeFixed(const void* payload, std::uint32_t size) {
    std::optional<Record> record =
        payload ? Record::Decode({static_cast<const std::uint8_t*>(payload), size}) : std::nullopt;
    if (!record)
        LogMalformed(Record::code, size);
    return record;
}

// A fresh record comes from the factory registry (filled in StartHostLink) and is then filled from
// the bytes. A factory that returns nothing counts as malformed, just like a failed Deserialize,
// and in both cases null is returned.
template <class Record> std::shared_ptr<Record> DecodeSerialized(const void* payload, std::uint32_t size) {
    std::shared_ptr<Record> record = Pelto::CmdDataFactory::Instance().Create<Record>();
    if (!record || !record->Deserialize(static_cast<const std::uint8_t*>(payload), size)) {
        LogMalformed(Record::code, size);
        return nullptr;
    }
    return record;
}

// Picks the decoder at compile time. Fixed-layout records come back as std::optional and the
// others as std::shared_ptr; ReadAndExecute only tests the result and dereferences it, which both
// types allow.
template <class Record> auto Decode(const void* payload, std::uint32_t size) {
    if constexpr (Pelto::FixedRecord<Record>)
        return DecodeFixed<Record>(payload, size);
    else
        return DecodeSerialized<Record>(payload, size);
}

// The text up to its first NUL; an empty text stays an empty engine string.
CefString ImeText(const std::u16string& text) {
    // find gives npos when there is no NUL, and substr(0, npos) keeps the whole text. For "ab"
    // followed by NUL and "c", the engine gets "ab".
    return CefString(text.substr(0, text.find(u'\0')));
}

CefRange EngineRange(Pelto::Range range) {
    return {range.from, range.to};
}

// Converts each host underline one for one, keeping their order. The last member of every engine
// underline is set to 0.
std::vector<CefCompositionUnderline>
EngineUnderlines(const std::vector<Pelto::CompositionUnderline>& entries) {
    std::vector<CefCompositionUnderline> underlines;
    underlines.reserve(entries.size());
    for (const Pelto::CompositionUnderline& entry : entries)
        underlines.push_back({EngineRange(entry.range), entry.color, entry.backgroundColor, entry.thick, 0});
    return underlines;
}

// Used only for %p in log lines: the window value is printed as an address and never dereferenced.
void* AsPointer(std::uint64_t window) {
    return reinterpret_cast<void*>(window);
}

} // namespace

// With no IPC server (before StartHostLink, or after the destructor resets it), the event is
// dropped, so handlers can reply without checking.
template <class Event> void WebBrowserManager::SendEvent(const Event& event) {
    if (ipcServer)
        Pelto::SendFixedEvent(*ipcServer, event);
}

// What each command does once its record is read.
struct CommandHandlers {
    using Manager = WebBrowserManager;

    // Answers even when it cannot create a browser: if the manager is not running or has no
    // client, the host gets a failed OnAfterCreated carrying its request id.
    static void CreateBrowser(Manager& m, const Pelto::CreateBrowserCmdData& command) {
        if (m.running.load() && m.client)
            m.client->CreateBrowser({command.requestId, command.url, command.width, command.height},
                                    command.adapter);
        else
            m.SendEvent(Pelto::OnAfterCreatedEventData{0, command.requestId, false, {}});
    }
    static void StopBrowser(Manager& m, const Pelto::StopBrowserCmdData& command) {
        Log(LogLevel::Info, DispatchTag, "StopBrowser received, hWnd(%p)", AsPointer(command.hwnd));
        if (m.client)
            m.client->DestroyBrowser(command.hwnd);
    }
    // One failure event covers both a missing client and a client that refused the script, so
    // every request id gets an answer.
    static void ExecuteJavaScript(Manager& m, const Pelto::ExecuteJavaScriptCmdData& command) {
        if (!m.client || !m.client->ExecuteJavaScript(command.hwnd, command.requestId, command.script))
            m.SendEvent(Pelto::ExecuteJavaScriptResultEventData{command.hwnd, command.requestId, false, {}});
    }
    // A result is sent in every case. Its success flag only says whether a client exists, and
    // without one textureInfo stays default-constructed.
    static void ResizeBrowser(Manager& m, const Pelto::ResizeBrowserCmdData& command) {
        Log(LogLevel::Info, DispatchTag, "ResizeBrowser received, hWnd(%p), new size(%u x %u)",
            AsPointer(command.hwnd), command.width, command.height);
        Pelto::ResizeBrowserResultEventData result{command.hwnd, m.client != nullptr, {}};
        if (m.client)
            result.textureInfo = m.client->ResizeBrowser(command.hwnd, static_cast<int>(command.width),
                                                         static_cast<int>(command.height));
        m.SendEvent(result);
    }
    // Uses the client without a check. Its route is marked NeedsClient, so HandleCmd refuses the
    // command before this runs when there is no client.
    static void LoadUrl(Manager& m, const Pelto::LoadUrlCmdData& command) {
        m.client->LoadUrl(command.hwnd, command.url);
    }
    static void SetAudioMute(Manager& m, const Pelto::SetAudioMuteCmdData& command) {
        Log(LogLevel::Info, DispatchTag, "SetAudioMute received, hWnd(%p), mute(%d)", AsPointer(command.hwnd),
            command.mute ? 1 : 0);
        if (m.client)
            m.client->SetAudioMuted(command.hwnd, command.mute);
    }
    // Stops the manager directly. The route carries no payload, so any bytes that came with it are
    // never read.
    static void TerminateApp(Manager& m) { m.Stop(); }
    static void ImeCommitText(Manager& m, const Pelto::ImeCommitTextCmdData& command) {
        Log(LogLevel::Info, DispatchTag, "ImeCommitText Received");
        if (m.client)
            m.client->ImeCommitText(command.Hwnd(), ImeText(command.Text()),
                                    EngineRange(command.ReplacementRange()), command.RelativeCursorPos());
    }
    static void ImeSetComposition(Manager& m, const Pelto::ImeSetCompositionCmdData& command) {
        Log(LogLevel::Info, DispatchTag, "ImeSetComposition Received");
        if (m.client)
            m.client->ImeSetComposition(
                command.Hwnd(), ImeText(command.Text()), EngineUnderlines(command.Underlines()),
                EngineRange(command.ReplacementRange()), EngineRange(command.SelectionRange()));
    }
    static void ImeCancelComposition(Manager& m, const Pelto::ImeCancelCompositionCmdData& command) {
        Log(LogLevel::Info, DispatchTag, "ImeCancelComposition Received");
        if (m.client)
            m.client->ImeCancelComposition(command.Hwnd());
    }
    static void ImeFinishComposition(Manager& m, const Pelto::ImeFinishCompositionCmdData& command) {
        Log(LogLevel::Info, DispatchTag, "ImeFinishComposition Received");
        if (m.client)
            m.client->ImeFinishComposition(command.Hwnd(), command.KeepSelection());
    }
    // Forwards only messages that RouteWinMsg classes as key or mouse input. Every other message
    // is ignored, and everything is ignored when there is no client.
    static void WinMsg(Manager& m, const Pelto::WinMsgCmdData& command) {
        if (!m.client)
            return;
        switch (RouteWinMsg(command.Message())) {
        case WinMsgRoute::Key:
            m.client->SendKeyEvent(command.Hwnd(), command.Message(), command.WParam(), command.LParam());
            break;
        case WinMsgRoute::Mouse:
            m.client->SendMouseEvent(command.Hwnd(), command.Message(), command.WParam(), command.LParam());
            break;
        case WinMsgRoute::Drop:
            break;
        }
    }
    // Does not use the manager: the token goes to the process-wide setter. The route still
    // requires a client, so without one the token is not stored.
    static void SetAuthenticationToken(Manager&, const Pelto::SetAuthenticationTokenCmdData& command) {
        Vantrel::SetAuthenticationToken(command.token);
    }
    // Goes through the manager's wrappers, which check for a client and catch engine exceptions.
    static void SetCookie(Manager& m, const Pelto::SetCookieCmdData& command) {
        Log(LogLevel::Info, DispatchTag, "SetCookie Received");
        m.SetCookie(command.Url(), command.Name(), command.Value(), command.Path());
    }
    static void DeleteCookies(Manager& m, const Pelto::DeleteCookiesCmdData& command) {
        Log(LogLevel::Info, DispatchTag, "DeleteCookies Received");
        m.DeleteCookies(command.Url(), command.Name());
    }
    // Without a running engine and a client, it still sends PreloadBrowserDoneEventData with true,
    // so the host gets a done event either way.
    static void PreloadBrowser(Manager& m) {
        if (m.running.load() && m.client) {
            Log(LogLevel::Verbose, "Vantrel::WebBrowserManager::PreloadBrowser", "Preload Browser");
            m.client->PreloadBrowser();
        } else {
            m.SendEvent(Pelto::PreloadBrowserDoneEventData{true});
        }
    }
    static void SetJSDialogConfirm(Manager& m, const Pelto::SetJSDialogConfirmCmdData& command) {
        Log(LogLevel::Debug, "Vantrel::WebBrowserManager::SetJSDialogConfirm",
            "SetJSDialogConfirm(%llx, %llx, %d)", static_cast<unsigned long long>(command.hwnd),
            static_cast<unsigned long long>(command.callbackId), command.accept ? 1 : 0);
        if (m.client)
            m.client->SetJSDialogConfirm(command.hwnd, command.callbackId, command.accept);
    }
    // Checks the audio controller rather than the client. Run creates the controller, and it is
    // reset only after CefStop.
    static void SetVolumeLevel(Manager& m, const Pelto::SetVolumeLevelCmdData& command) {
        if (m.audioController)
            m.audioController->SetVolume(command.volume);
    }
    // In builds with PELTO_CRASH_TEST_HOOK, the crash hook runs after every reload command,
    // whether or not a client handled it.
    static void ReloadBrowser(Manager& m, const Pelto::ReloadBrowserCmdData& command) {
        Log(LogLevel::Debug, "Vantrel::WebBrowserManager::ReloadBrowser", "ReloadBrowser(%llx, %d)",
            static_cast<unsigned long long>(command.hwnd), command.ignoreCache ? 1 : 0);
        if (m.client)
            m.client->ReloadBrowser(command.hwnd, command.ignoreCache);
#if PELTO_CRASH_TEST_HOOK
        CrashTestHook::CrashIfAsked();
#endif
    }
};

namespace {

// One command: what is logged on arrival, whether it needs the client, and how it is read and executed.
struct CommandRoute {
    BrowserCmdCode code;
    const char* arrivalLine; // an Info line written before the payload is read, or null
    bool needsClient;        // without a client the command is refused unread and HandleCmd gives false
    // Points at a ReadAndExecute or ExecuteUnread instantiation, fixed at compile time together
    // with the record type and handler.
    void (*execute)(WebBrowserManager& manager, const void* payload, std::uint32_t size);
};

constexpr bool NeedsClient = true;

// A payload that fails to decode has already been logged by Decode, and the handler is simply not
// called.
template <class Record, void (*Handle)(WebBrowserManager&, const Record&)>
void ReadAndExecute(WebBrowserManager& manager, const void* payload, std::uint32_t size) {
    if (const auto command = Decode<Record>(payload, size))
        Handle(manager, *command);
}

// For commands with no record: the payload and size are ignored, even when the host sent bytes.
template <void (*Handle)(WebBrowserManager&)>
void ExecuteUnread(WebBrowserManager& manager, const void*, std::uint32_t) {
    Handle(manager);
}

// By default a row has no arrival line and needs no client. The code is taken from Record::code,
// so a row cannot name a code its record does not carry.
template <class Record, void (*Handle)(WebBrowserManager&, const Record&)>
constexpr CommandRoute Route(const char* arrivalLine = nullptr, bool needsClient = false) {
    return {Record::code, arrivalLine, needsClient, &ReadAndExecute<Record, Handle>};
}

// The code is passed explicitly because there is no record type to read it from. Rows built this
// way never require a client.
template <BrowserCmdCode Code, void (*Handle)(WebBrowserManager&)>
constexpr CommandRoute RouteWithoutPayload(const char* arrivalLine) {
    return {Code, arrivalLine, false, &ExecuteUnread<Handle>};
}

using H = CommandHandlers;

// Every command pelto executes, one row each; any other code is logged as invalid and dropped. Every host →
// pelto command of the protocol has its row: none is waiting to be built (docs/protocol.md, "Codes", says the
// same).
constexpr std::array Commands{
    Route<Pelto::CreateBrowserCmdData, &H::CreateBrowser>(),
    Route<Pelto::StopBrowserCmdData, &H::StopBrowser>(),
    Route<Pelto::ExecuteJavaScriptCmdData, &H::ExecuteJavaScript>(),
    Route<Pelto::ResizeBrowserCmdData, &H::ResizeBrowser>(),
    Route<Pelto::LoadUrlCmdData, &H::LoadUrl>(nullptr, NeedsClient),
    Route<Pelto::SetAudioMuteCmdData, &H::SetAudioMute>(),
    RouteWithoutPayload<BrowserCmdCode::TerminateApp, &H::TerminateApp>("TerminateApp Received"),
    Route<Pelto::ImeCommitTextCmdData, &H::ImeCommitText>(),
    Route<Pelto::ImeSetCompositionCmdData, &H::ImeSetComposition>(),
    Route<Pelto::ImeCancelCompositionCmdData, &H::ImeCancelComposition>(),
    Route<Pelto::WinMsgCmdData, &H::WinMsg>(),
    Route<Pelto::SetAuthenticationTokenCmdData, &H::SetAuthenticationToken>(nullptr, NeedsClient),
    Route<Pelto::SetCookieCmdData, &H::SetCookie>(),
    Route<Pelto::DeleteCookiesCmdData, &H::DeleteCookies>(),
    RouteWithoutPayload<BrowserCmdCode::PreloadBrowser, &H::PreloadBrowser>("PreloadBrowser received"),
    Route<Pelto::SetJSDialogConfirmCmdData, &H::SetJSDialogConfirm>("SetJSDialogConfirm received"),
    Route<Pelto::SetVolumeLevelCmdData, &H::SetVolumeLevel>("BrowserCmdCode::SetVolumeLevel"),
    Route<Pelto::ReloadBrowserCmdData, &H::ReloadBrowser>("BrowserCmdCode::ReloadBrowser"),
    Route<Pelto::ImeFinishCompositionCmdData, &H::ImeFinishComposition>(),
};

} // namespace

// Sorts a Windows message number for WinMsg. The six keyboard messages become key events, and the
// twelve mouse messages (move, down, up and double-click for three buttons, wheel, leave) become
// mouse events. Any other number is dropped.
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
    case Platform::WM_LBUTTONDBLCLK:
    case Platform::WM_RBUTTONDBLCLK:
    case Platform::WM_MBUTTONDBLCLK:
    case Platform::WM_MOUSEWHEEL:
    case Platform::WM_MOUSELEAVE:
        return WinMsgRoute::Mouse;
    default:
        return WinMsgRoute::Drop;
    }
}

// Runs on the UI thread and is called from ProcessJobs. It returns true for executed commands, for
// unknown codes and for malformed payloads. It returns false only when a NeedsClient command
// arrives while there is no client.
bool WebBrowserManager::HandleCmd(const Pelto::IPCCmdDataHeader& header, const void* payload) {
    PELTO_ASSERT_UI_THREAD();
    // Keeps at most RecentCmdCodeLimit codes. With 100 stored, the oldest is popped before the new
    // one is pushed, so the count stays at 100. The code is recorded before the lookup, so unknown
    // codes also appear in crash reports.
    while (recentCmdCodes.size() >= RecentCmdCodeLimit)
        recentCmdCodes.pop_front();
    recentCmdCodes.push_back(header.cmdCode);
    // A crash while this command runs reports it among the recent ones.
    CrashReporter_UpdateInfo();

    // A linear search over the table: if two rows shared a code, the first would win. The enum is
    // compared as int32 because the header carries the raw code.
    const auto route = std::find_if(Commands.begin(), Commands.end(), [&header](const CommandRoute& entry) {
        return static_cast<std::int32_t>(entry.code) == header.cmdCode;
    });
    if (route == Commands.end()) {
        Log(LogLevel::Warning, DispatchTag, "Invalid Cmd Code Received, code: %u",
            static_cast<unsigned>(header.cmdCode));
        return true;
    }
    // Checked before the arrival line and before the payload is read, so a refused command leaves
    // no Info line and no malformed-payload warning.
    if (route->needsClient && !client)
        return false;
    if (route->arrivalLine)
        Log(LogLevel::Info, DispatchTag, "%s", route->arrivalLine);
    route->execute(*this, payload, header.dataSize);
    return true;
}

// Cookie texts come from the host; an engine that throws on one must not end the process.
void WebBrowserManager::SetCookie(const std::string& url, const std::string& name, const std::string& value,
                                  const std::string& path) {
    // Without a client the cookie is dropped silently. With one, any exception from the engine is
    // caught, logged at Debug and never rethrown.
    if (!client)
        return;
    try {
        client->SetCookie(url, name, value, path);
    } catch (...) {
        Log(LogLevel::Debug, "Vantrel::WebBrowserManager::SetCookie", "Error: SetCookie");
    }
}

// Follows the same pattern as SetCookie: with no client nothing is deleted, and an engine
// exception ends in a Debug line.
void WebBrowserManager::DeleteCookies(const std::string& url, const std::string& name) {
    if (!client)
        return;
    try {
        client->DeleteCookies(url, name);
    } catch (...) {
        Log(LogLevel::Debug, "Vantrel::WebBrowserManager::DeleteCookies", "Error: DeleteCookies");
    }
}

} // namespace Vantrel
