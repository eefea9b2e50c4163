// Cookies of the Chromium engine's one browser context, through the protocol's Storage domain.
#pragma once

#include "engine/CefCookie.h"
#include "engine/chromium/DevToolsConnection.h"

#include <json/json.h>

namespace Vantrel::Engine::Chromium {

/// True when a cookie of the protocol (name, domain, path) is one that DeleteCookies(url, name) removes: an
/// empty url matches every cookie; a url without a name the cookies of exactly its host (not domain cookies)
/// whatever their path; a url with a name the cookies of that name the url would be sent.
bool CookieMatches(const Json::Value& cookie, const std::string& url, const std::string& name);

/// The global request context and its cookie manager in one object. Called on the main thread; outcomes
/// reach the callbacks from a later pump.
class ChromiumCookieManager : public CefCookieManager, public CefRequestContext {
public:
    bool SetCookie(const CefString& url, const CefCookie& cookie,
                   CefRefPtr<CefSetCookieCallback> callback) override;
    bool DeleteCookies(const CefString& url, const CefString& cookieName,
                       CefRefPtr<CefDeleteCookiesCallback> callback) override;
    CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefBaseRefCounted>) override { return this; }

    /// The connection requests go over; null while Chromium is not running.
    void SetConnection(DevToolsConnection* link) { connection = link; }

private:
    bool Usable() const { return connection && connection->IsOpen(); }
    void ExpireCookies(const Json::Value& cookies, CefRefPtr<CefDeleteCookiesCallback> callback);

    DevToolsConnection* connection = nullptr;
    IMPLEMENT_REFCOUNTING(ChromiumCookieManager);
};

} // namespace Vantrel::Engine::Chromium
