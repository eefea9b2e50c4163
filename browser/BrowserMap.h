// Every live browser of the process, keyed by the handle of its hidden window.
#pragma once

#include "engine/CefBrowser.h"

#include <map>

namespace Vantrel {

/// Entered in OnAfterCreated, removed in OnBeforeClose; the preload browser included. Main thread only.
extern std::map<CefWindowHandle, CefRefPtr<CefBrowser>> browserMap;

/// The browser of `window`, or null.
CefRefPtr<CefBrowser> FindBrowser(CefWindowHandle window);

/// True when no browser is live; the shutdown uses it to know when every close has arrived.
bool BrowserMapEmpty();

} // namespace Vantrel
