// The native objects of every page: their scripts and the native function behind them.
#include "engine/CefBrowser.h"
#include "log/Log.h"
#include "script/BrowserApp.h"
#include "script/ProcessMessages.h"

namespace Vantrel {

void BrowserApp::AddMessageHandler(const std::string& objectName, const std::string& functionName,
                                   const std::string& messageName) {
    // emplace leaves an existing function entry untouched, so the first message name registered
    // for a pair wins. operator[] creates the object's entry on first use.
    messageMap[objectName].emplace(functionName, messageName);
}

std::optional<std::string> BrowserApp::FindMessageName(const std::string& objectName,
                                                       const std::string& functionName) const {
    const auto object = messageMap.find(objectName);
    if (object == messageMap.end())
        return std::nullopt;
    const auto function = object->second.find(functionName);
    if (function == object->second.end())
        return std::nullopt;
    return function->second;
}

std::string BrowserApp::ExtensionText(const std::string& objectName) const {
    const std::string& o = objectName;
    // For object o with function f the text is: var o; if (!o) o = {}; (function() { o.f =
    // function() { native function f(); return f.apply(null, ['o', ...arguments]); }; })(); so
    // every call passes the object's name as argument 0, which Execute uses for its lookup.
    std::string text = "var " + o + "; if (!" + o + ") " + o + " = {}; (function() {";
    // An object missing from the table still gets its declaration, just with no functions.
    if (const auto object = messageMap.find(objectName); object != messageMap.end())
        for (const auto& [f, message] : object->second)
            text += o + "." + f + " = function() { native function " + f + "(); return " + f +
                    ".apply(null, ['" + o + "', ...arguments]); };";
    return text + "})();";
}

void BrowserApp::RegisterExtensions() {
    // Each object becomes its own extension; a failed registration is logged and the rest are
    // still registered.
    for (const auto& [objectName, functions] : messageMap)
        if (!CefRegisterExtension("v8/" + objectName, ExtensionText(objectName), this))
            Log(LogLevel::Error, "Vantrel::BrowserApp::RegisterExtensions", "could not register v8/%s",
                objectName.c_str());
}

bool BrowserApp::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                         CefRefPtr<CefV8Value>&, CefString&) {
    constexpr const char* Tag = "Vantrel::BrowserApp::Execute";
    Log(LogLevel::Warning, Tag, "BrowserApp::Execute child pid");
    const CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    const std::string functionName = name.ToString();
    // Argument 0 names the object, so a call without arguments sends nothing.
    if (arguments.empty()) {
        Log(LogLevel::Warning, Tag, "message name %s has no argument", functionName.c_str());
        return false;
    }
    // A null first argument becomes the empty name, which then finds a message only if an object
    // was registered under that name.
    const std::string objectName = arguments[0] ? arguments[0]->GetStringValue().ToString() : std::string();
    const std::optional<std::string> messageName = FindMessageName(objectName, functionName);
    if (!messageName) {
        Log(LogLevel::Error, Tag, "could not get message handler, object(%s), functionName(%s)",
            objectName.c_str(), functionName.c_str());
        return false;
    }
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(*messageName);
    // Only the two callback messages carry data: arguments 1 and 2 as texts, with a missing or
    // null one sent as an empty string. Other messages, such as Destroy, go without arguments.
    if (*messageName == JsObjectCallbackMessage || *messageName == InternalJsObjectCallbackMessage) {
        // With only the object name there is nothing to pass on, so nothing is sent.
        if (arguments.size() < 2)
            return false;
        const auto text = [&arguments](std::size_t index) {
            return index < arguments.size() && arguments[index] ? arguments[index]->GetStringValue()
                                                                : CefString();
        };
        CefRefPtr<CefListValue> list = message->GetArgumentList();
        list->SetSize(2);
        list->SetString(0, text(1));
        list->SetString(1, text(2));
    }
    // With no browser or main frame there is nowhere to send, and the call returns false after the
    // message was built.
    const CefRefPtr<CefFrame> mainFrame = browser ? browser->GetMainFrame() : nullptr;
    if (!mainFrame)
        return false;
    mainFrame->SendProcessMessage(PID_BROWSER, message);
    return true;
}

} // namespace Vantrel
