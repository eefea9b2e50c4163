/*
 * Builds a renderer's answer to a script request: it picks the value text and packs it, with the
 * success flag and the request id, in the slot order "ExecuteJS_Result" uses.
 */
#include "engine/ScriptMessages.h"

#include <cstdio>

namespace Vantrel::Engine {

std::string ScriptResultText(const std::string& stringValue, double numberValue) {
    // An empty string result falls through to the number, so "" with 0 gives "0.000000".
    if (!stringValue.empty())
        return stringValue;
    // "%f" of the largest double needs 309 digits before the point.
    char text[320];
    std::snprintf(text, sizeof text, "%f", numberValue);
    return text;
}

CefRefPtr<CefProcessMessage> MakeScriptResult(bool success, const std::string& text, int requestId) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(ExecuteJsResult);
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // Sizing first gives all three slots before they are filled.
    arguments->SetSize(3);
    arguments->SetBool(0, success);
    arguments->SetString(1, text);
    arguments->SetInt(2, requestId);
    return message;
}

} // namespace Vantrel::Engine
