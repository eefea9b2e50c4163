// Script extensions on the Chromium engine: their scripts run in every document before the page's own, and
// their native functions reach the extension's handler in pelto through a page binding.
#pragma once

#include "engine/CefV8.h"
#include "engine/chromium/PageBindings.h"

#include <optional>
#include <string>

namespace Vantrel::Engine::Chromium {

/// The binding that carries the native calls of the extension registered as number `index`.
std::string ExtensionBindingName(int index);

/// `code` with each declaration "native function NAME();" replaced by a function NAME that hands its name
/// and arguments to the binding (strings as they are, anything else as null) and returns undefined. Calls
/// over a per-second budget of the document are dropped in the page.
std::string BindNativeFunctions(const std::string& code, const std::string& bindingName);

/// A native call as the binding carries it: the function's name and its arguments.
struct NativeCall {
    std::string function;
    CefV8ValueList arguments;
};

/// Reads a binding payload; nothing when it is not the array the page side sends.
std::optional<NativeCall> ParseNativeCall(const std::string& payload);

/// The page binding of one extension: its handler calls `handler->Execute` with the calling browser's
/// context as the current one (see CurrentNativeContext).
PageBinding ExtensionBinding(int index, const std::string& code, CefRefPtr<CefV8Handler> handler);

/// The script context of the native call being handled on this thread, or null outside such a call.
CefRefPtr<CefV8Context> CurrentNativeContext();

} // namespace Vantrel::Engine::Chromium
