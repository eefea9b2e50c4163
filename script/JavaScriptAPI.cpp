#include "script/JavaScriptAPI.h"

#include "engine/BoundedJson.h"
#include "engine/ScriptMessages.h"
#include "log/Log.h"
#include "script/AuthenticationToken.h"
#include "script/SystemInfoReport.h"
#include "script/VideoUiHiding.h"

#include <json/json.h>

#include <cmath>
#include <limits>

namespace Vantrel::JavaScriptAPI {

namespace {

constexpr char OkResult[] = "\"OK\"";
constexpr char FailResult[] = "\"FAIL\"";
// A call's parameters are an index and a list of the six overlay types, about a hundred bytes; reading a
// larger document costs the main loop about half a microsecond a byte, for up to 2000 calls a second.
constexpr std::size_t MaxParameterBytes = 1024;

// A missing or null index is 0, a boolean 0 or 1, a fraction is cut toward zero; an index of any other
// shape (text, array, object, out of range) is answered as 0 too, so that the page still hears back.
int CallIndex(const Json::Value& document) {
    if (!document.isObject())
        return 0;
    const Json::Value& index = document["callIdx"];
    if (index.isBool())
        return index.asBool() ? 1 : 0;
    if (!index.isNumeric())
        return 0;
    const double value = std::trunc(index.asDouble());
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

// The token as a JSON string literal: its quotes and backslashes escaped, so it cannot end the literal.
std::string QuotedToken() {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, Json::Value(AuthenticationToken()));
}

SystemInfoReportCache& SystemReport() {
    static SystemInfoReportCache cache;
    return cache;
}

} // namespace

std::string NativeCallbackScript(int callIdx, const std::string& resultText) {
    return "peltoAPI.nativeCallback(" + std::to_string(callIdx) + "," + resultText + ",true);";
}

void SendNativeCallback(CefRefPtr<CefBrowser> browser, int callIdx, const std::string& resultText) {
    CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
    if (!frame)
        return;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(Engine::ExecuteJsRequest);
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    arguments->SetSize(2);
    arguments->SetString(0, NativeCallbackScript(callIdx, resultText));
    arguments->SetInt(1, callIdx);
    frame->SendProcessMessage(PID_RENDERER, message);
}

void APICall(CefRefPtr<CefBrowser> browser, const std::string& apiName, const std::string& parameterText) {
    Log(LogLevel::Verbose, "Vantrel::JavaScriptAPI::APICall", "PeltoAPI::APICall (%s) ", apiName.c_str());
    const Engine::JsonDocument parameters =
        Engine::BoundedJsonReader({MaxParameterBytes, Engine::PageJsonDepth}).Read(parameterText);
    if (parameters.failure == Engine::JsonFailure::NotJson)
        return;
    // JSON too large or too deep to read: the call fails, and its index is not known.
    if (!parameters.Read()) {
        Log(LogLevel::Warning, "Vantrel::JavaScriptAPI::APICall", "parameters of %zu bytes refused: %s",
            parameterText.size(), Engine::JsonFailureText(parameters.failure));
        SendNativeCallback(browser, 0, FailResult);
        return;
    }
    const Json::Value& document = parameters.value;
    std::string result = FailResult;
    if (apiName == "getSysteminfo")
        result = SystemReport().Report();
    else if (apiName == "getAuthenticationToken")
        result = QuotedToken();
    else if (apiName == "hideYoutubeUI")
        result = HideYoutubeUI(browser, document) ? OkResult : FailResult;
    SendNativeCallback(browser, CallIndex(document), result);
}

} // namespace Vantrel::JavaScriptAPI
