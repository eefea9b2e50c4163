// Cookies of the global request context.
#pragma once

#include "engine/CefBase.h"

struct CefCookie {
    CefString name;
    CefString value;
    CefString domain;
    CefString path;
};

class CefSetCookieCallback : public virtual CefBaseRefCounted {
public:
    virtual void OnComplete(bool success) = 0;
};

class CefDeleteCookiesCallback : public virtual CefBaseRefCounted {
public:
    virtual void OnComplete(int deletedCount) = 0;
};

class CefCookieManager : public virtual CefBaseRefCounted {
public:
    /// Returns whether the request was accepted; the outcome reaches the callback.
    virtual bool SetCookie(const CefString& url, const CefCookie& cookie,
                           CefRefPtr<CefSetCookieCallback>) = 0;
    /// An empty url and name delete every cookie.
    virtual bool DeleteCookies(const CefString& url, const CefString& cookieName,
                               CefRefPtr<CefDeleteCookiesCallback>) = 0;
};

class CefRequestContext : public virtual CefBaseRefCounted {
public:
    static CefRefPtr<CefRequestContext> GetGlobalContext();
    virtual CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefBaseRefCounted> callback) = 0;
};
