// A page's own words and problems (its console, script errors, failed sub-resource loads) written to the
// log, so a page that stays blank can be diagnosed from pelto's log alone.
#pragma once

#include "engine/CefBase.h"
#include "engine/chromium/CallBudget.h"

#include <json/json.h>

#include <map>
#include <optional>
#include <string>

namespace Vantrel::Engine::Chromium {

/// An address as the log may show it: without user name, password, query or fragment, which may carry
/// secrets, and at most 256 bytes.
std::string LoggableUrl(const std::string& url);

/// A console message or an uncaught error of a page as the log shows it.
struct PageMessage {
    int level = 0;
    /// One line of at most about 300 bytes.
    std::string text;
};

/// The log line of Runtime.consoleAPICalled or Runtime.exceptionThrown: INFO for console errors, failed
/// assertions, warnings and uncaught errors, VERBOSE for every other console message. Empty for other events.
std::optional<PageMessage> PageMessageOf(const std::string& method, const Json::Value& params);

/// Follows the Runtime and Network events of one page session and logs them: its console messages and
/// uncaught errors (PageMessageOf), at most MessagesPerSecond a second, and its failed loads at INFO.
class PageProblems {
public:
    static constexpr std::size_t MessagesPerSecond = 50;

    void Follow(CefWindowHandle window, const std::string& method, const Json::Value& params);

private:
    // Addresses of the requests in flight, so a failure can name what failed; bounded.
    std::map<std::string, std::string> requestUrls;
    // A page that logs without pause must not flood the log nor keep its writer busy.
    CallBudget messages{MessagesPerSecond, MessagesPerSecond * 512};
};

} // namespace Vantrel::Engine::Chromium
