// The application object the engine gets in every process role.
#pragma once

#include "engine/CefApp.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Vantrel {

/// Rewrites each process's switches, tells apart host-started and engine-started processes, notices the
/// launch of the engine's audio service, and gives pages their native objects.
class BrowserApp : public CefApp,
                   public CefBrowserProcessHandler,
                   public CefRenderProcessHandler,
                   public CefV8Handler {
public:
    /// Object name → function name → process-message name; ordered byte-wise.
    using MessageMap = std::map<std::string, std::map<std::string, std::string>>;

    /// Fills the native API table: callback.onEndedPlayer, peltoContext.invoke, peltoInternal.invoke.
    BrowserApp();

    // CefApp
    void OnBeforeCommandLineProcessing(const CefString& processType,
                                       CefRefPtr<CefCommandLine> commandLine) override;
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

    // CefBrowserProcessHandler
    void OnContextInitialized() override;
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) override;

    /// Value of the "pelto_pid" switch; non-empty only in the host-started main process.
    const CefString& HostPidText() const { return hostPidText; }
    /// Value of the "user_agent" switch.
    const CefString& UserAgent() const { return userAgent; }

    /// Called, on the engine's thread, each time the engine launches its audio service. Set before the
    /// engine starts.
    void SetAudioServiceLaunchHandler(std::function<void()> handler) {
        onAudioServiceLaunch = std::move(handler);
    }
    // CefRenderProcessHandler. The renderer's answer to "ExecuteJS_Request" is not here: the engines run
    // pages' script over their own channel and answer the request themselves (engine/ScriptMessages.h;
    // docs/platform.md, "The renderer's part").
    void OnWebKitInitialized() override { RegisterExtensions(); }

    // CefV8Handler
    /// A page called native function `name`; argument 0 is the object's name. Sends the table's process
    /// message to the main process and returns true, or returns false; never sets `retval` or `exception`.
    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval, CefString& exception) override;

    /// Adds a function to the table; an existing entry is kept.
    void AddMessageHandler(const std::string& objectName, const std::string& functionName,
                           const std::string& messageName);
    /// The message of (object, function), or nothing.
    std::optional<std::string> FindMessageName(const std::string& objectName,
                                               const std::string& functionName) const;
    const MessageMap& Messages() const { return messageMap; }
    /// The script that declares `objectName` and its functions; registered as "v8/" + objectName.
    std::string ExtensionText(const std::string& objectName) const;
    /// Registers one extension per object of the table with this object as its handler.
    void RegisterExtensions();

    /// Whether a utility child's sub-type names the audio service (exact, case-sensitive).
    static bool IsAudioServiceSubType(std::string_view subType);

private:
    MessageMap messageMap;
    CefString hostPidText;
    CefString userAgent;
    std::function<void()> onAudioServiceLaunch;

    IMPLEMENT_REFCOUNTING(BrowserApp);
};

} // namespace Vantrel
