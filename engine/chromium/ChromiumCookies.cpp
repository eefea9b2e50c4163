/*
 * Filters cookies for deletion and runs the cookie manager's requests one at a time over the
 * protocol's Storage domain. SetCookie and DeleteCookies wrap their work in a Request and hand it
 * to Enqueue. StartNext runs the oldest waiting Request, and the reply handler of each request's
 * last step calls StartNext again, so the next request starts only after Chromium has answered. A
 * delete reads the whole store, keeps the cookies CookieMatches accepts and writes them back
 * already expired. The `busy` flag marks a request under way; SetConnection and a failed SendStep
 * empty the queue and clear it.
 */
#include "engine/chromium/ChromiumCookies.h"

#include "engine/chromium/JsonAccess.h"

#include <algorithm>
#include <utility>

namespace Vantrel::Engine::Chromium {

namespace {

// Host and path of an absolute URL ("scheme://host[:port]/path?query"); the path is "/" when absent.
std::pair<std::string, std::string> HostAndPath(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    const std::size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const std::size_t pathStart = url.find_first_of("/?#", hostStart);
    std::string host =
        url.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    if (const std::size_t at = host.rfind('@'); at != std::string::npos)
        host.erase(0, at + 1);
    // The ']' test keeps the colons of an IPv6 literal: in "[::1]" the last colon comes before ']'
    // and nothing is cut, while in "[::1]:80" it comes after and ":80" is cut.
    if (const std::size_t colon = host.rfind(':');
        colon != std::string::npos && host.find(']', colon) == std::string::npos)
        host.erase(colon);
    std::string path = pathStart == std::string::npos || url[pathStart] != '/' ? "/" : url.substr(pathStart);
    path.erase(std::min(path.find_first_of("?#"), path.size()));
    return {host, path};
}

bool DomainMatches(const std::string& host, std::string domain) {
    if (domain.starts_with('.'))
        domain.erase(0, 1);
    // The dot is required, so ".example.com" covers "a.example.com" but not "badexample.com".
    return host == domain || (host.size() > domain.size() && host.ends_with("." + domain));
}

// A cookie's path covers the URL's path when it is a prefix of it that ends at a '/'.
bool PathMatches(const std::string& path, const std::string& cookiePath) {
    // Indexing past cookiePath is in range, because a longer path that starts with it has a
    // character there. Cookie path "/a" covers "/a/b" but not "/ab".
    return path == cookiePath ||
           (path.starts_with(cookiePath) && (cookiePath.ends_with('/') || path[cookiePath.size()] == '/'));
}

// Setting a cookie again with an expiry in the past removes it; a host-only cookie (domain without a leading
// dot) must be named by a URL, or the copy would become a domain cookie of its own.
Json::Value ExpiredCopy(const Json::Value& cookie) {
    Json::Value copy(Json::objectValue);
    const std::string domain = StringMember(cookie, "domain");
    const std::string path = StringMember(cookie, "path");
    copy["name"] = StringMember(cookie, "name");
    copy["value"] = "";
    copy["path"] = path;
    copy["expires"] = 1;
    copy["secure"] = BoolMember(cookie, "secure");
    if (domain.starts_with('.'))
        copy["domain"] = domain;
    else
        copy["url"] = (BoolMember(cookie, "secure") ? "https://" : "http://") + domain + path;
    return copy;
}

} // namespace

bool CookieMatches(const Json::Value& cookie, const std::string& url, const std::string& name) {
    if (!name.empty() && StringMember(cookie, "name") != name)
        return false;
    if (url.empty())
        return true;
    const auto [host, path] = HostAndPath(url);
    const std::string domain = StringMember(cookie, "domain");
    const bool hostOnly = !domain.starts_with('.');
    // Without a name, the URL names its host's own cookies whatever their path; with one, every cookie the
    // URL would be sent.
    if (name.empty())
        return hostOnly && host == domain;
    return (hostOnly ? host == domain : DomainMatches(host, domain)) &&
           PathMatches(path, StringMember(cookie, "path"));
}

void ChromiumCookieManager::SetConnection(DevToolsConnection* link) {
    // The answers awaited on the previous connection went with it.
    connection = link;
    // Clearing `busy` lets the next Enqueue start at once instead of waiting for a reply that the
    // old connection will not deliver.
    waiting.clear();
    busy = false;
}

bool ChromiumCookieManager::SetCookie(const CefString& url, const CefCookie& cookie,
                                      CefRefPtr<CefSetCookieCallback> callback) {
    // The entry is always sent with a url, so with no url nothing is queued, and false is returned
    // without calling the callback.
    if (!Usable() || url.empty())
        return false;
    Json::Value entry(Json::objectValue);
    entry["name"] = cookie.name.ToString();
    entry["value"] = cookie.value.ToString();
    entry["url"] = url.ToString();
    if (!cookie.domain.empty())
        entry["domain"] = cookie.domain.ToString();
    if (!cookie.path.empty())
        entry["path"] = cookie.path.ToString();
    Json::Value params(Json::objectValue);
    params["cookies"].append(entry);
    CefRefPtr<ChromiumCookieManager> self(this);
    Enqueue([self, params, callback] {
        self->SendStep("Storage.setCookies", params,
                       [self, callback](const Json::Value&, const Json::Value& error) {
                           // Success is reported only when Chromium returned no error.
                           if (callback)
                               callback->OnComplete(error.isNull());
                           self->StartNext();
                       });
    });
    return true;
}

bool ChromiumCookieManager::DeleteCookies(const CefString& url, const CefString& cookieName,
                                          CefRefPtr<CefDeleteCookiesCallback> callback) {
    if (!Usable())
        return false;
    CefRefPtr<ChromiumCookieManager> self(this);
    // The url and name are copied into strings here, because the request may run well after this
    // call returns.
    Enqueue([self, callback, urlText = url.ToString(), name = cookieName.ToString()] {
        self->SendStep("Storage.getCookies", Json::objectValue,
                       [self, callback, urlText, name](const Json::Value& result, const Json::Value&) {
                           Json::Value doomed(Json::arrayValue);
                           for (const Json::Value& cookie : Member(result, "cookies"))
                               if (CookieMatches(cookie, urlText, name))
                                   doomed.append(ExpiredCopy(cookie));
                           self->ExpireCookies(doomed, callback);
                       });
    });
    return true;
}

void ChromiumCookieManager::ExpireCookies(const Json::Value& cookies,
                                          CefRefPtr<CefDeleteCookiesCallback> callback) {
    const int count = static_cast<int>(cookies.size());
    // When nothing matches, the callback gets zero and the queue moves on without a round trip to
    // Chromium.
    if (count == 0) {
        if (callback)
            callback->OnComplete(0);
        StartNext();
        return;
    }
    Json::Value params(Json::objectValue);
    params["cookies"] = cookies;
    CefRefPtr<ChromiumCookieManager> self(this);
    SendStep("Storage.setCookies", params,
             [self, callback, count](const Json::Value&, const Json::Value& error) {
                 if (callback)
                     callback->OnComplete(error.isNull() ? count : 0);
                 self->StartNext();
             });
}

void ChromiumCookieManager::Enqueue(Request request) {
    waiting.push_back(std::move(request));
    if (!busy)
        StartNext();
}

void ChromiumCookieManager::StartNext() {
    // `busy` is recomputed from the queue, so it becomes false once the last request has ended.
    busy = !waiting.empty();
    if (!busy)
        return;
    // The request is moved out and popped before it runs, since running it may push to or clear
    // `waiting`.
    Request request = std::move(waiting.front());
    waiting.pop_front();
    request();
}

// A connection that has closed answers nothing: what waits on it goes, as SetConnection drops it.
void ChromiumCookieManager::SendStep(std::string_view method, const Json::Value& params,
                                     DevToolsConnection::ReplyHandler onReply) {
    // A send that returns zero is treated as unsent: the queue is dropped and `busy` cleared, so
    // the next request starts afresh.
    if (!Usable() || connection->Send(method, params, {}, std::move(onReply)) == 0) {
        waiting.clear();
        busy = false;
    }
}

} // namespace Vantrel::Engine::Chromium
