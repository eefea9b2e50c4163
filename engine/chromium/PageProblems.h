// A page's own problems (script errors, console errors, failed sub-resource loads) written to the log, so a
// page that stays blank can be diagnosed from pelto's log alone.
#pragma once

#include "engine/CefBase.h"

#include <json/json.h>

#include <map>
#include <string>

namespace Vantrel::Engine::Chromium {

/// An address as the log may show it: without user name, password, query or fragment, which may carry
/// secrets, and at most 256 bytes.
std::string LoggableUrl(const std::string& url);

/// Follows the Runtime and Network events of one page session and logs its problems at INFO.
class PageProblems {
public:
    void Follow(CefWindowHandle window, const std::string& method, const Json::Value& params);

private:
    // Addresses of the requests in flight, so a failure can name what failed; bounded.
    std::map<std::string, std::string> requestUrls;
};

} // namespace Vantrel::Engine::Chromium
