// Cookies of the engine's global store and the per-page mute, as the host asks for them.
#include "browser/BrowserClient.h"
#include "browser/BrowserMap.h"
#include "engine/CefCookie.h"
#include "log/Log.h"
#include "platform/UiThread.h"

#include <algorithm>

namespace Vantrel {

namespace {

constexpr const char* SetCookieTag = "Vantrel::BrowserClient::SetCookie";

// An absolute http(s) URL with a host: the only kind a cookie can belong to.
bool IsCookieUrl(const std::string& url) {
    for (const std::string_view scheme : {"http://", "https://"})
        if (url.starts_with(scheme))
            return url.size() > scheme.size() && url.find_first_of("/?#", scheme.size()) != scheme.size() &&
                   std::none_of(url.begin(), url.end(),
                                [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
    return false;
}

// The characters that would let a text change the meaning of a cookie line: separators and controls.
bool IsCookieText(const std::string& text, bool allowEquals) {
    // Semicolons and control characters are refused everywhere. Names also refuse '=', space and
    // comma: the name "a=b" is refused, while the value "a=b" is accepted.
    return std::none_of(text.begin(), text.end(), [allowEquals](unsigned char c) {
        return c < 0x20 || c == 0x7F || c == ';' || (!allowEquals && (c == '=' || c == ' ' || c == ','));
    });
}

} // namespace

void BrowserClient::SetCookie(const std::string& url, const std::string& name, const std::string& value,
                              const std::string& path) {
    PELTO_ASSERT_UI_THREAD();
    // An empty URL returns without the warning below.
    if (url.empty())
        return;
    if (!IsCookieUrl(url) || name.empty() || !IsCookieText(name, false) || !IsCookieText(value, true) ||
        !IsCookieText(path, true) || (!path.empty() && !path.starts_with('/'))) {
        Log(LogLevel::Warning, SetCookieTag, "cookie refused: invalid URL, name, value or path");
        return;
    }
    CefRefPtr<CefRequestContext> context = CefRequestContext::GetGlobalContext();
    // With no global context the manager is null, and accepted is then false without any engine
    // call.
    CefRefPtr<CefCookieManager> manager = context ? context->GetCookieManager(nullptr) : nullptr;
    CefCookie cookie;
    cookie.name = name;
    cookie.value = value;
    cookie.path = path;
    // No completion callback is given, so accepted is only the result of the call itself.
    const bool accepted = manager && manager->SetCookie(url, cookie, nullptr);
    Log(LogLevel::Debug, SetCookieTag, accepted ? "SetCookie ok" : "SetCookie fail");
}

void BrowserClient::DeleteCookies(const std::string& url, const std::string& name) {
    PELTO_ASSERT_UI_THREAD();
    CefRefPtr<CefRequestContext> context = CefRequestContext::GetGlobalContext();
    CefRefPtr<CefCookieManager> manager = context ? context->GetCookieManager(nullptr) : nullptr;
    // URL and name go to the engine without the checks SetCookie makes.
    const bool accepted = manager && manager->DeleteCookies(url, name, nullptr);
    Log(LogLevel::Debug, "Vantrel::BrowserClient::DeleteCookies",
        accepted ? "DeleteCookie ok" : "DeleteCookie fail");
}

void BrowserClient::SetAudioMuted(WindowHandle window, bool mute) {
    PELTO_ASSERT_UI_THREAD();
    CefRefPtr<CefBrowser> browser = FindBrowser(window);
    CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
    // An unknown window or a browser without a host is ignored, without a log.
    if (!host)
        return;
    Log(LogLevel::Info, "Vantrel::BrowserClient::SetAudioMuted", "setting audio muted: %d", mute ? 1 : 0);
    host->SetAudioMuted(mute);
}

} // namespace Vantrel
