// Cookies of the Chromium engine's one browser context, through the protocol's Storage domain.
#pragma once

#include "engine/CefCookie.h"
#include "engine/chromium/DevToolsConnection.h"

#include <json/json.h>

#include <deque>
#include <functional>

namespace Vantrel::Engine::Chromium {

/// True when a cookie of the protocol (name, domain, path) is one that DeleteCookies(url, name) removes: an
/// empty url matches every cookie; a url without a name the cookies of exactly its host (not domain cookies)
/// whatever their path; a url with a name the cookies of that name the url would be sent.
bool CookieMatches(const Json::Value& cookie, const std::string& url, const std::string& name);

/// The global request context and its cookie manager in one object. Called on the main thread; outcomes
/// reach the callbacks from a later pump. Requests take effect in the order they were made: each waits until
/// Chromium has answered every step of the one before (a delete reads the store before it expires matches).
class ChromiumCookieManager : public CefCookieManager, public CefRequestContext {
public:
    bool SetCookie(const CefString& url, const CefCookie& cookie,
                   CefRefPtr<CefSetCookieCallback> callback) override;
    bool DeleteCookies(const CefString& url, const CefString& cookieName,
                       CefRefPtr<CefDeleteCookiesCallback> callback) override;
    CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefBaseRefCounted>) override { return this; }

    /// The connection requests go over; null while Chromium is not running. Requests still waiting for the
    /// previous connection are dropped with it.
    void SetConnection(DevToolsConnection* link);

private:
    /// Starts one request; it calls StartNext once Chromium has answered its last step.
    using Request = std::function<void()>;

    bool Usable() const { return connection && connection->IsOpen(); }
    void Enqueue(Request request);
    /// Starts the oldest waiting request, if any; called when the one under way has ended.
    void StartNext();
    /// Sends one step of the request under way; `onReply` runs with Chromium's answer.
    void SendStep(std::string_view method, const Json::Value& params,
                  DevToolsConnection::ReplyHandler onReply);
    void ExpireCookies(const Json::Value& cookies, CefRefPtr<CefDeleteCookiesCallback> callback);

    DevToolsConnection* connection = nullptr;
    std::deque<Request> waiting;
    bool busy = false;
    IMPLEMENT_REFCOUNTING(ChromiumCookieManager);
};

} // namespace Vantrel::Engine::Chromium
