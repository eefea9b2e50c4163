// The application object the engine gets in every process role.
#pragma once

#include "engine/CefApp.h"

#include <functional>
#include <string_view>

namespace Vantrel {

/// Rewrites each process's switches, tells apart host-started and engine-started processes, and notices
/// the launch of the engine's audio service.
class BrowserApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
public:
    BrowserApp() = default;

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

    /// Whether a utility child's sub-type names the audio service (exact, case-sensitive).
    static bool IsAudioServiceSubType(std::string_view subType);

private:
    CefString hostPidText;
    CefString userAgent;
    std::function<void()> onAudioServiceLaunch;

    IMPLEMENT_REFCOUNTING(BrowserApp);
};

} // namespace Vantrel
