// The script request a renderer answers, shared by every engine that plays the renderer's part.
#pragma once

#include "engine/CefValues.h"

#include <string>

namespace Vantrel::Engine {

/// Main process → renderer: 0 script text, 1 request id.
inline constexpr char ExecuteJsRequest[] = "ExecuteJS_Request";
/// Renderer → main process: 0 success, 1 result text or exception message, 2 request id.
inline constexpr char ExecuteJsResult[] = "ExecuteJS_Result";

/// How a script's value is reported: its string value, or, when that is empty, its number printed with
/// "%f" (so 3 gives "3.000000", and a value that is neither string nor number "0.000000").
std::string ScriptResultText(const std::string& stringValue, double numberValue);

/// The "ExecuteJS_Result" answer to a request.
CefRefPtr<CefProcessMessage> MakeScriptResult(bool success, const std::string& text, int requestId);

} // namespace Vantrel::Engine
