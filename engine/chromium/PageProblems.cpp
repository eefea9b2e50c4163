/*
 * Turns a page's console calls and uncaught exceptions into one-line log messages, and follows its
 * Network requests so that a failed sub-resource load is logged with its address. Every piece of
 * page text goes through Bounded, which cuts it on a UTF-8 boundary and flattens line breaks;
 * addresses also go through LoggableUrl, which drops credentials, query and fragment. Follow
 * admits messages through a per-second budget and keeps a bounded map from request id to address
 * between Network.requestWillBeSent and Network.loadingFinished or Network.loadingFailed.
 */
#include "engine/chromium/PageProblems.h"

#include "engine/chromium/JsonAccess.h"
#include "log/Log.h"

namespace Vantrel::Engine::Chromium {

namespace {

constexpr const char* Tag = "Vantrel::Engine::Chromium::PageProblems::Follow";
constexpr std::size_t UrlLimit = 256;
constexpr std::size_t MessageLimit = 300;
// Once this many requests are in flight, new ones are not tracked, so their failures are not
// logged.
constexpr std::size_t TrackedRequestLimit = 512;

// At most `limit` bytes, cut before a whole UTF-8 character, on one line: the line breaks of ASCII and
// Unicode (NEL, U+2028, U+2029) become spaces, so no viewer shows a page's text as a line of its own; the
// log escapes the remaining control characters.
std::string Bounded(std::string text, std::size_t limit) {
    if (text.size() > limit) {
        std::size_t end = limit;
        // Steps back while text[end] is a UTF-8 continuation byte (10xxxxxx), so the cut lands
        // before a lead byte: with limit 5 and "abcdé" where é occupies bytes 4 and 5, text[5] is
        // a continuation byte and the result is "abcd...". The added "..." can make the result
        // three bytes longer than limit.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
        text += "...";
    }
    for (const std::string_view lineBreak : {"\u0085", "\u2028", "\u2029"})
        for (std::size_t at = text.find(lineBreak); at != std::string::npos; at = text.find(lineBreak, at))
            text.replace(at, lineBreak.size(), " ");
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// One argument of a console call as the console shows it: a string as it is, other values by their
// description ("1", "Object", "NaN", "true", "null", "undefined").
std::string ArgumentText(const Json::Value& argument) {
    const Json::Value& value = Member(argument, "value");
    if (value.isString())
        return value.asString();
    // A null value has no description but a "null" subtype, so it is shown as null rather than by
    // its type.
    for (const char* field : {"description", "unserializableValue", "subtype"})
        if (std::string text = StringMember(argument, field); !text.empty())
            return text;
    // Numbers and booleans that arrive as plain values without a description are printed by
    // JsonCpp's own conversion.
    if (!value.isNull() && value.isConvertibleTo(Json::stringValue))
        return value.asString();
    return StringMember(argument, "type");
}

// The arguments separated by spaces; only what fits the line is gathered.
std::string ConsoleText(const Json::Value& params) {
    std::string text;
    for (const Json::Value& argument : Member(params, "args")) {
        // Checked before each argument, so the last one gathered can overshoot the limit; Bounded
        // trims it afterwards.
        if (text.size() > MessageLimit)
            break;
        if (!text.empty())
            text += ' ';
        text += ArgumentText(argument);
    }
    return text;
}

std::string ExceptionText(const Json::Value& details) {
    const std::string description = StringMember(Member(details, "exception"), "description");
    // The exception's description is preferred; the details' text is used only when that
    // description is missing or empty.
    return description.empty() ? StringMember(details, "text") : description;
}

// Console types as a developer knows them from the console API.
std::string ConsoleName(const std::string& type) {
    return type == "warning" ? "warn" : type;
}

} // namespace

std::optional<PageMessage> PageMessageOf(const std::string& method, const Json::Value& params) {
    if (method == "Runtime.exceptionThrown")
        return PageMessage{LogLevel::Info,
                           "uncaught exception: " +
                               Bounded(ExceptionText(Member(params, "exceptionDetails")), MessageLimit)};
    if (method != "Runtime.consoleAPICalled")
        return std::nullopt;
    const std::string type = StringMember(params, "type");
    const bool problem = type == "error" || type == "assert" || type == "warning";
    return PageMessage{problem ? LogLevel::Info : LogLevel::Verbose,
                       "console " + Bounded(ConsoleName(type), 32) + ": " +
                           Bounded(ConsoleText(params), MessageLimit)};
}

std::string LoggableUrl(const std::string& url) {
    // Cuts from the first ? or #, so credentials are sought only in what precedes the query and
    // fragment.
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
    if (const std::optional<PageMessage> message = PageMessageOf(method, params)) {
        // Charged by text length against 50 messages and 25,600 bytes a second; only the first
        // refusal of a window is logged.
        if (messages.Admit(message->text.size()))
            Log(message->level, Tag, "hWnd(%llx): %s", handle, message->text.c_str());
        else if (messages.FirstRefusalOfWindow())
            Log(LogLevel::Info, Tag,
                "hWnd(%llx): the page logs more than %zu messages a second; the rest of "
                "this second is not logged",
                handle, MessagesPerSecond);
    } else if (method == "Network.requestWillBeSent") {
        // Document requests are never tracked, so a failed document load is not logged here.
        if (StringMember(params, "type") != "Document" && requestUrls.size() < TrackedRequestLimit)
            requestUrls[StringMember(params, "requestId")] = StringMember(Member(params, "request"), "url");
    } else if (method == "Network.loadingFinished") {
        requestUrls.erase(StringMember(params, "requestId"));
    } else if (method == "Network.loadingFailed") {
        const auto request = requestUrls.find(StringMember(params, "requestId"));
        if (request == requestUrls.end())
            return;
        // Canceled loads are not logged, but the entry is removed either way so the map does not
        // fill up.
        if (!BoolMember(params, "canceled"))
            Log(LogLevel::Info, Tag, "hWnd(%llx): %s %s failed: %s", handle,
                StringMember(params, "type").c_str(), LoggableUrl(request->second).c_str(),
                Bounded(StringMember(params, "errorText"), MessageLimit).c_str());
        requestUrls.erase(request);
    }
}

} // namespace Vantrel::Engine::Chromium
