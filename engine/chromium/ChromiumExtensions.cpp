#include "engine/chromium/ChromiumExtensions.h"

#include "engine/BoundedJson.h"
#include "engine/chromium/ChromiumBrowser.h"
#include "log/Log.h"

#include <string_view>

namespace Vantrel::Engine::Chromium {

namespace {

// Names the browser whose page made the native call.
class NativeCallContext : public CefV8Context {
public:
    explicit NativeCallContext(CefRefPtr<CefBrowser> caller) : browser(std::move(caller)) {}

    CefRefPtr<CefBrowser> GetBrowser() override { return browser; }

private:
    CefRefPtr<CefBrowser> browser;
    IMPLEMENT_REFCOUNTING(NativeCallContext);
};

// Set only while a handler runs; the main thread is the only one that handles native calls.
thread_local CefRefPtr<CefV8Context> currentContext;

// A page that floods its native functions is held back in the page itself, before Chromium carries the calls
// and before their arguments are serialised: per extension and document at most this many calls, and text
// characters, a second (a single larger call still goes as the first of its second). pelto's own limit per
// browser stands behind it (PageBindings).
constexpr int PageCallsPerSecond = 500;
constexpr int PageCharactersPerSecond = 16 << 20;

std::string PageBudgetCheck(const std::string& bindingName) {
    return "var budget = " + bindingName + ".budget || (" + bindingName +
           ".budget = {start: 0, calls: 0, bytes: 0}); var now = Date.now(); if (!(now - budget.start < "
           "1000)) "
           "{ budget.start = now; budget.calls = 0; budget.bytes = 0; } if (budget.calls > 0 && "
           "(budget.calls >= " +
           std::to_string(PageCallsPerSecond) + " || budget.bytes + size > " +
           std::to_string(PageCharactersPerSecond) + ")) return; ++budget.calls; budget.bytes += size; ";
}

} // namespace

std::string ExtensionBindingName(int index) {
    return "__peltoNative" + std::to_string(index);
}

std::string BindNativeFunctions(const std::string& code, const std::string& bindingName) {
    static constexpr std::string_view Declaration = "native function ";
    std::string bound;
    std::size_t done = 0;
    for (std::size_t at = code.find(Declaration); at != std::string::npos;
         at = code.find(Declaration, done)) {
        const std::size_t nameStart = at + Declaration.size();
        const std::size_t nameEnd = code.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_$", nameStart);
        if (nameEnd == std::string::npos || nameEnd == nameStart || code.compare(nameEnd, 3, "();") != 0) {
            bound.append(code, done, nameStart - done);
            done = nameStart;
            continue;
        }
        const std::string name = code.substr(nameStart, nameEnd - nameStart);
        bound.append(code, done, at - done);
        bound += "function " + name +
                 "() { var values = Array.prototype.map.call(arguments, "
                 "function(value) { return typeof value === 'string' ? value : null; }); var size = "
                 "values.reduce(function(sum, value) { return sum + (value ? value.length : 0); }, 0); " +
                 PageBudgetCheck(bindingName) + bindingName + "(JSON.stringify(['" + name +
                 "'].concat(values))); }";
        done = nameEnd + 3;
    }
    return bound + code.substr(done);
}

std::optional<NativeCall> ParseNativeCall(const std::string& payload) {
    // A call larger than a browser's whole budget for a second is none that a page needs.
    const Json::Value document =
        BoundedJsonReader({PageBindings::MaxBytesPerSecond, PageJsonDepth}).Read(payload).value;
    if (!document.isArray() || document.empty() || !document[0].isString())
        return std::nullopt;
    NativeCall call{document[0].asString(), {}};
    for (Json::ArrayIndex index = 1; index < document.size(); ++index)
        call.arguments.push_back(document[index].isString()
                                     ? CefV8Value::CreateString(document[index].asString())
                                     : CefV8Value::CreateUndefined());
    return call;
}

PageBinding ExtensionBinding(int index, const std::string& code, CefRefPtr<CefV8Handler> handler) {
    const std::string name = ExtensionBindingName(index);
    auto onCall = [handler](ChromiumBrowser& browser, const BindingCall& call) {
        std::optional<NativeCall> native = ParseNativeCall(call.payload);
        if (!native) {
            Log(LogLevel::Warning, "Vantrel::Engine::Chromium::ExtensionBinding",
                "malformed native call of %zu bytes dropped", call.payload.size());
            return;
        }
        CefRefPtr<CefV8Value> retval;
        CefString exception;
        const CefRefPtr<CefV8Context> outer = currentContext;
        currentContext = new NativeCallContext(CefRefPtr<CefBrowser>(&browser));
        handler->Execute(native->function, nullptr, native->arguments, retval, exception);
        currentContext = outer;
    };
    return {name, BindNativeFunctions(code, name), "", std::move(onCall)};
}

CefRefPtr<CefV8Context> CurrentNativeContext() {
    return currentContext;
}

} // namespace Vantrel::Engine::Chromium
