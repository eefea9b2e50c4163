#include "engine/chromium/PageProblems.h"

#include "engine/chromium/JsonAccess.h"
#include "log/Log.h"

namespace Vantrel::Engine::Chromium {

namespace {

constexpr const char* Tag = "Vantrel::Engine::Chromium::PageProblems::Follow";
constexpr std::size_t UrlLimit = 256;
constexpr std::size_t MessageLimit = 300;
constexpr std::size_t TrackedRequestLimit = 512;

// At most `limit` bytes, cut before a whole UTF-8 character, on one line.
std::string Bounded(std::string text, std::size_t limit) {
    if (text.size() > limit) {
        std::size_t end = limit;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
        text += "...";
    }
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::string ConsoleText(const Json::Value& params) {
    const Json::Value& first = Member(params, "args")[0];
    const Json::Value& value = Member(first, "value");
    if (value.isString())
        return value.asString();
    return StringMember(first, "description");
}

std::string ExceptionText(const Json::Value& details) {
    const std::string description = StringMember(Member(details, "exception"), "description");
    return description.empty() ? StringMember(details, "text") : description;
}

} // namespace

std::string LoggableUrl(const std::string& url) {
    std::string shown = url.substr(0, url.find_first_of("?#"));
    const std::size_t hostStart = shown.find("://");
    if (hostStart != std::string::npos) {
        const std::size_t pathStart = shown.find('/', hostStart + 3);
        const std::size_t at = shown.rfind('@', pathStart);
        if (at != std::string::npos && at > hostStart)
            shown.erase(hostStart + 3, at - hostStart - 2);
    }
    return Bounded(shown, UrlLimit);
}

void PageProblems::Follow(CefWindowHandle window, const std::string& method, const Json::Value& params) {
    const auto handle = static_cast<unsigned long long>(window);
    if (method == "Runtime.exceptionThrown") {
        Log(LogLevel::Info, Tag, "hWnd(%llx): uncaught exception: %s", handle,
            Bounded(ExceptionText(Member(params, "exceptionDetails")), MessageLimit).c_str());
    } else if (method == "Runtime.consoleAPICalled") {
        if (StringMember(params, "type") == "error")
            Log(LogLevel::Info, Tag, "hWnd(%llx): console error: %s", handle,
                Bounded(ConsoleText(params), MessageLimit).c_str());
    } else if (method == "Network.requestWillBeSent") {
        if (StringMember(params, "type") != "Document" && requestUrls.size() < TrackedRequestLimit)
            requestUrls[StringMember(params, "requestId")] = StringMember(Member(params, "request"), "url");
    } else if (method == "Network.loadingFinished") {
        requestUrls.erase(StringMember(params, "requestId"));
    } else if (method == "Network.loadingFailed") {
        const auto request = requestUrls.find(StringMember(params, "requestId"));
        if (request == requestUrls.end())
            return;
        if (!BoolMember(params, "canceled"))
            Log(LogLevel::Info, Tag, "hWnd(%llx): %s %s failed: %s", handle,
                StringMember(params, "type").c_str(), LoggableUrl(request->second).c_str(),
                Bounded(StringMember(params, "errorText"), MessageLimit).c_str());
        requestUrls.erase(request);
    }
}

} // namespace Vantrel::Engine::Chromium
