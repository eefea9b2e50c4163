// The messages a page's renderer sends to the main process (the script request and its result are the
// engine's: engine/ScriptMessages.h).
#pragma once

namespace Vantrel {

/// No arguments: the page asks to close its browser.
inline constexpr char DestroyMessage[] = "Destroy";
/// Two texts for the host (event 13).
inline constexpr char JsObjectCallbackMessage[] = "JS_Object_Callback";
/// API name and parameter text for JavaScriptAPI::APICall.
inline constexpr char InternalJsObjectCallbackMessage[] = "Internal_JS_Object_Callback";

} // namespace Vantrel
