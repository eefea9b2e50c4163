// The page-script side of the engine: contexts, values and native function handlers.
#pragma once

#include "engine/CefBase.h"

#include <vector>

class CefV8Value;
class CefBrowser;

/// The script context of a native function's call: it tells which browser called. Script requests are not run
/// through it: the engines answer "ExecuteJS_Request" themselves (engine/ScriptMessages.h).
class CefV8Context : public virtual CefBaseRefCounted {
public:
    /// The context whose script is running on the calling thread, or null.
    static CefRefPtr<CefV8Context> GetCurrentContext();

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

/// A script value handed to or returned from native code.
class CefV8Value : public virtual CefBaseRefCounted {
public:
    static CefRefPtr<CefV8Value> CreateString(const CefString& value);
    static CefRefPtr<CefV8Value> CreateInt(int value);
    static CefRefPtr<CefV8Value> CreateBool(bool value);
    static CefRefPtr<CefV8Value> CreateUndefined();

    virtual bool IsString() = 0;
    virtual bool IsInt() = 0;
    virtual bool IsBool() = 0;
    virtual bool IsUndefined() = 0;
    virtual CefString GetStringValue() = 0;
    virtual int GetIntValue() = 0;
    virtual bool GetBoolValue() = 0;
};

using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

/// Native code behind the functions an extension declares.
class CefV8Handler : public virtual CefBaseRefCounted {
public:
    virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                         CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};

/// Registers script that every context of the renderer runs first; its native functions call `handler`.
bool CefRegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                          CefRefPtr<CefV8Handler> handler);
