// The page API: what a page asks through peltoInternal.invoke(apiName, parameterText), answered by calling
// the page's own peltoAPI.nativeCallback(callIdx, result, true).
#pragma once

#include "engine/CefBrowser.h"

#include <string>

namespace Vantrel::JavaScriptAPI {

/// Answers "getSysteminfo", "getAuthenticationToken" and "hideYoutubeUI" (any other name with "FAIL") for
/// the parameters' "callIdx"; a parameter text that is not JSON gets no answer, one too large (over 1 KiB)
/// or too deep to read is answered "FAIL" for index 0. Main thread.
void APICall(CefRefPtr<CefBrowser> browser, const std::string& apiName, const std::string& parameterText);

/// "peltoAPI.nativeCallback(<callIdx>,<resultText>,true);"
std::string NativeCallbackScript(int callIdx, const std::string& resultText);

/// Sends the callback script to the browser's main frame as a script request with id `callIdx`.
void SendNativeCallback(CefRefPtr<CefBrowser> browser, int callIdx, const std::string& resultText);

} // namespace Vantrel::JavaScriptAPI
