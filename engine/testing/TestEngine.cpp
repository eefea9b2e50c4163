/*
 * The in-memory engine backend. Constructing a TestEngine installs it as Current(), and tests
 * reach it through that pointer. Engine-level calls are appended to a call log. Each message-loop
 * pump advances every live browser and then drops the ones that reached Closed. Cookies sit in a
 * map keyed by URL and name. LaunchChildProcess only reaches the application once Initialize has
 * stored it, and it stops reaching it after Shutdown.
 */
#include "engine/testing/TestEngine.h"

#include <algorithm>

namespace Vantrel::Engine::Testing {

namespace {
TestEngine* current = nullptr;
}

bool TestCookieManager::SetCookie(const CefString& url, const CefCookie& cookie,
                                  CefRefPtr<CefSetCookieCallback> callback) {
    // Setting the same URL and name again overwrites the value. The callback is told of success
    // before SetCookie returns.
    cookies[url.ToString() + "|" + cookie.name.ToString()] = cookie.value.ToString();
    if (callback)
        callback->OnComplete(true);
    return true;
}

bool TestCookieManager::DeleteCookies(const CefString& url, const CefString& cookieName,
                                      CefRefPtr<CefDeleteCookiesCallback> callback) {
    const std::string key = url.ToString() + "|" + cookieName.ToString();
    int deleted = 0;
    for (auto it = cookies.begin(); it != cookies.end();) {
        // An empty URL and empty name together clear every cookie. Otherwise only the entry whose
        // key is exactly url + "|" + name goes, so a URL with an empty name matches only a cookie
        // stored under an empty name.
        const bool match = (url.empty() && cookieName.empty()) || it->first == key;
        // erase already returns the next element, so the iterator must not be advanced again after
        // a match.
        it = match ? (++deleted, cookies.erase(it)) : std::next(it);
    }
    if (callback)
        callback->OnComplete(deleted);
    return true;
}

TestEngine::TestEngine() {
    current = this;
}

TestEngine::~TestEngine() {
    // If a newer engine was constructed since, it stays installed when this older one is
    // destroyed.
    if (current == this)
        current = nullptr;
}

TestEngine* TestEngine::Current() {
    return current;
}

bool TestEngine::Initialize(const CefSettings& engineSettings, CefRefPtr<CefApp> application) {
    calls.push_back("Initialize");
    settings = engineSettings;
    app = std::move(application);
    // A real engine starts its renderer right away; the application sees that launch as it would there.
    LaunchChildProcess("pelto --type=renderer");
    return true;
}

void TestEngine::DoMessageLoopWork() {
    ++pumps;
    // Advancing may create or close browsers through callbacks, so walk a copy.
    for (CefRefPtr<TestBrowser>& browser : std::vector(browsers))
        browser->Advance();
    // This runs after the advance loop, so a browser that closes during this pump is gone from
    // Browsers() by the time the pump returns.
    std::erase_if(browsers, [](const CefRefPtr<TestBrowser>& browser) {
        return browser->GetState() == TestBrowser::State::Closed;
    });
}

void TestEngine::QuitMessageLoop() {
    calls.push_back("QuitMessageLoop");
}

void TestEngine::Shutdown() {
    calls.push_back("Shutdown");
    // Browsers are released here without being advanced to Closed. Clearing app makes later
    // LaunchChildProcess calls do nothing.
    browsers.clear();
    app = nullptr;
}

bool TestEngine::RegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                                   CefRefPtr<CefV8Handler> handler) {
    // The call fails without a handler or when the name is already registered. emplace keeps the
    // first script and never overwrites it.
    return handler && extensions.emplace(extensionName.ToString(), javascriptCode.ToString()).second;
}

bool TestEngine::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                               const CefString& url, const CefBrowserSettings&) {
    calls.push_back("CreateBrowser(" + url.ToString() + ")");
    // The call is logged before these checks, so refused creations still appear in Calls(). Only
    // windowless creation succeeds.
    if (!client || !windowInfo.windowless_rendering_enabled)
        return false;
    // Ids start at 1 and are never reused. The parent window is the handle that BrowserForWindow
    // matches.
    browsers.push_back(new TestBrowser(nextBrowserId++, windowInfo.parent_window, client, url.ToString()));
    return true;
}

void TestEngine::LaunchChildProcess(const std::string& commandLine) {
    // This happens before Initialize or after Shutdown.
    if (!app)
        return;
    CefRefPtr<CefBrowserProcessHandler> handler = app->GetBrowserProcessHandler();
    if (!handler)
        return;
    CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
    child->InitFromString(commandLine);
    handler->OnBeforeChildProcessLaunch(child);
}

CefRefPtr<TestBrowser> TestEngine::BrowserForWindow(CefWindowHandle window) const {
    auto found =
        std::find_if(browsers.begin(), browsers.end(), [window](const CefRefPtr<TestBrowser>& browser) {
            return browser->GetWindowHandle() == window;
        });
    // The oldest browser with that window handle wins.
    return found == browsers.end() ? nullptr : *found;
}

} // namespace Vantrel::Engine::Testing
