// A deterministic in-memory engine: browsers live and paint in the process, driven by the message-loop pump,
// so that every callback can be fired and every engine call observed by a test.
#pragma once

#include "engine/EngineBackend.h"
#include "engine/testing/TestBrowser.h"

#include <map>
#include <string>
#include <vector>

namespace Vantrel::Engine::Testing {

/// Cookies kept in memory; requests are recorded like every other engine call.
class TestCookieManager : public CefCookieManager, public CefRequestContext {
public:
    bool SetCookie(const CefString& url, const CefCookie& cookie,
                   CefRefPtr<CefSetCookieCallback> callback) override;
    bool DeleteCookies(const CefString& url, const CefString& cookieName,
                       CefRefPtr<CefDeleteCookiesCallback> callback) override;
    CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefBaseRefCounted>) override { return this; }

    /// url + "|" + name → value.
    std::map<std::string, std::string> cookies;

private:
    IMPLEMENT_REFCOUNTING(TestCookieManager);
};

class TestEngine : public EngineBackend {
public:
    TestEngine();
    ~TestEngine() override;

    /// The test engine installed as the backend, or null.
    static TestEngine* Current();

    bool Initialize(const CefSettings& settings, CefRefPtr<CefApp> app) override;
    void DoMessageLoopWork() override;
    void QuitMessageLoop() override;
    void Shutdown() override;
    bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                       const CefBrowserSettings& settings) override;
    CefRefPtr<CefRequestContext> GetGlobalRequestContext() override { return cookieManager; }
    bool RegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                           CefRefPtr<CefV8Handler> handler) override;

    /// Tells the application that a child process with this command line is about to start.
    void LaunchChildProcess(const std::string& commandLine);

    /// Engine-level calls in order: "Initialize", "QuitMessageLoop", "Shutdown", "CreateBrowser(url)".
    const std::vector<std::string>& Calls() const { return calls; }
    const CefSettings& Settings() const { return settings; }
    int PumpCount() const { return pumps; }
    /// Browsers not yet closed, oldest first.
    std::vector<CefRefPtr<TestBrowser>> Browsers() const { return browsers; }
    CefRefPtr<TestBrowser> BrowserForWindow(CefWindowHandle window) const;
    CefRefPtr<TestCookieManager> Cookies() const { return cookieManager; }
    /// Registered extensions: name → script text.
    const std::map<std::string, std::string>& Extensions() const { return extensions; }

private:
    CefRefPtr<CefApp> app;
    CefSettings settings;
    std::vector<CefRefPtr<TestBrowser>> browsers;
    CefRefPtr<TestCookieManager> cookieManager = new TestCookieManager();
    std::vector<std::string> calls;
    std::map<std::string, std::string> extensions;
    int nextBrowserId = 1;
    int pumps = 0;
};

} // namespace Vantrel::Engine::Testing
