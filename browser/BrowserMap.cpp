/*
 * Holds the process-wide map from window handle to browser, and answers lookups and emptiness
 * checks against it.
 */
#include "browser/BrowserMap.h"

namespace Vantrel {

std::map<CefWindowHandle, CefRefPtr<CefBrowser>> browserMap;

CefRefPtr<CefBrowser> FindBrowser(CefWindowHandle window) {
    auto found = browserMap.find(window);
    return found == browserMap.end() ? nullptr : found->second;
}

bool BrowserMapEmpty() {
    return browserMap.empty();
}

} // namespace Vantrel
