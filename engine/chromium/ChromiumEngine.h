// The real engine: Debian's chromium-headless-shell driven over the DevTools protocol on a private pipe.
#pragma once

#include "engine/EngineBackend.h"
#include "engine/chromium/ChildProcessWatcher.h"
#include "engine/chromium/ChromiumBrowser.h"
#include "engine/chromium/ChromiumCookies.h"
#include "engine/chromium/ChromiumOptions.h"
#include "engine/chromium/ChromiumProcess.h"
#include "engine/chromium/CompositorDisplay.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Vantrel::Engine::Chromium {

/// Starts Chromium in CefInitialize and ends it in CefShutdown; every callback runs on the thread that pumps
/// it (CefDoMessageLoopWork), except OnBeforeChildProcessLaunch, which comes from a watcher thread.
class ChromiumEngine : public EngineBackend {
public:
    /// Options from the settings file.
    ChromiumEngine();
    explicit ChromiumEngine(ChromiumOptions options);
    ~ChromiumEngine() override;
    ChromiumEngine(const ChromiumEngine&) = delete;
    ChromiumEngine& operator=(const ChromiumEngine&) = delete;

    /// Starts Chromium and waits for its first answer; false, with an ERROR line saying why, when the binary
    /// is missing, cannot run or does not answer.
    bool Initialize(const CefSettings& settings, CefRefPtr<CefApp> app) override;
    std::string StartFailure() const override { return startFailure; }
    void DoMessageLoopWork() override;
    void WaitForWork(std::chrono::milliseconds timeout, const Platform::StreamHandle& wake) override;
    /// The application is ending: a Chromium that goes from now on is not started again.
    void QuitMessageLoop() override;
    void Shutdown() override;
    bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                       const CefBrowserSettings& settings) override;
    CefRefPtr<CefRequestContext> GetGlobalRequestContext() override { return cookies; }
    CefRefPtr<CefV8Context> GetCurrentV8Context() override;
    /// The extension becomes a page binding of every browser (see ChromiumExtensions.h).
    bool RegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                           CefRefPtr<CefV8Handler> handler) override;

    /// Gives every browser, those alive and those to come, a page binding (see PageBinding). Main thread.
    /// False when its name is empty or taken, or it has no handler.
    bool AddPageBinding(PageBinding binding);

    /// The Chromium browser process, also the leader of its process group; 0 when it is not running.
    Platform::Pid BrowserProcessId() const { return process.Id(); }
    /// The user-data folder Chromium runs with; empty when it is not running.
    const std::string& ProfileDirectory() const { return profileDirectory; }
    /// The "product" Chromium reported at start, e.g. "HeadlessChrome/156.0.8078.149".
    const std::string& Product() const { return product; }

private:
    bool Launch();
    /// The compositor's display and what Chromium needs to find it; false when it cannot be made.
    bool PrepareCompositor(std::vector<std::string>& environment);
    void ScheduleRestart();
    void RestartWhenDue();
    bool PrepareProfile(const CefSettings& settings);
    bool AwaitFirstAnswer();
    void StartWatcher(CefRefPtr<CefApp> app);
    void OnEvent(const std::string& sessionId, const std::string& method, const Json::Value& params);
    void OnBrowserEvent(const std::string& method, const Json::Value& params);
    /// Has Chromium hold every new target until it is let go (popups are closed instead).
    void HoldNewTargets();
    void OnTargetAttached(const Json::Value& params);
    void StopPopup(const std::string& session, const std::string& targetId);
    void OnFrame(const std::string& sessionId, std::string_view imageBase64, const Json::Value& params);
    void CreateTarget(CefRefPtr<ChromiumBrowser> browser);
    void AttachTarget(CefRefPtr<ChromiumBrowser> browser);
    /// The browser's target has gone, or could not be made: the browser leaves the engine, and its client
    /// hears of it.
    void TargetGone(CefRefPtr<ChromiumBrowser> browser);
    void ChromiumGone();
    void EndProcess();
    CefRefPtr<ChromiumBrowser> BrowserOfSession(const std::string& sessionId) const;
    CefRefPtr<ChromiumBrowser> BrowserOfTarget(const std::string& targetId) const;

    ChromiumOptions options;
    ChromiumProcess process;
    std::unique_ptr<DevToolsConnection> connection;
    std::unique_ptr<ChildProcessWatcher> watcher;
    // Where Chromium draws its pages when frames come from its compositor; made anew with every start.
    std::unique_ptr<CompositorDisplay> compositor;
    CefRefPtr<ChromiumCookieManager> cookies = new ChromiumCookieManager();
    std::vector<CefRefPtr<ChromiumBrowser>> browsers;
    PageBindings pageBindings;
    std::string profileDirectory;
    bool temporaryProfile = false;
    std::string product;
    std::string startFailure;
    int nextBrowserId = 1;
    // What Initialize was given, for the restarts after Chromium went.
    CefSettings startSettings;
    CefRefPtr<CefApp> startApp;
    std::chrono::steady_clock::time_point launchedAt;
    std::chrono::steady_clock::time_point restartAt;
    std::chrono::milliseconds restartDelay{500};
    bool restartPending = false;
    bool quitting = false;
    int extensionCount = 0;
};

} // namespace Vantrel::Engine::Chromium
