#include "tools/shot/BrowserWatch.h"

#include <algorithm>
#include <variant>

namespace Vantrel::Tools {

using namespace std::chrono_literals;

namespace {

// Long enough for a busy page to answer; a question left unanswered this long is asked again.
constexpr auto AnswerTime = 1s;
// A pelto that has not answered a single question in this time does not run host scripts.
constexpr auto SilenceTime = 3s;
// Between an answer and the next question, so a page that says "not yet" is not flooded.
constexpr auto AskInterval = 100ms;

// A JSON string literal is also a valid JavaScript string literal, so the selector travels as data.
std::string QuotedForScript(const std::string& text) {
    std::string quoted = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            static constexpr char Hex[] = "0123456789abcdef";
            quoted += "\\u00";
            quoted += Hex[c >> 4];
            quoted += Hex[c & 0xF];
        } else {
            quoted += static_cast<char>(c);
        }
    }
    // U+2028 and U+2029 pass through: both are valid inside string literals since ES2019.
    return quoted + "\"";
}

} // namespace

bool BrowserWatch::Pump(std::chrono::milliseconds wait) {
    const Clock::time_point until = Clock::now() + wait;
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        std::optional<Sdk::RawEvent> raw = connection.ReadEvent(std::max(left, 0ms));
        if (!raw)
            return !connection.EventFailure();
        if (std::optional<Sdk::Event> event = Sdk::DecodeEvent(*raw))
            Take(*event);
    } while (Clock::now() < until);
    return true;
}

void BrowserWatch::Take(const Sdk::Event& event) {
    if (const auto* created = std::get_if<Pelto::OnAfterCreatedEventData>(&event)) {
        state.created = *created;
    } else if (std::holds_alternative<Pelto::OnLoadEndEventData>(event)) {
        state.loadEnd = Clock::now();
    } else if (const auto* error = std::get_if<Sdk::LoadErrorEvent>(&event)) {
        state.loadError = *error;
    } else if (const auto* result = std::get_if<Pelto::ExecuteJavaScriptResultEventData>(&event)) {
        state.lastScriptResult = *result;
    } else if (std::holds_alternative<Pelto::OnBeforeCloseEventData>(event)) {
        state.closed = true;
    }
}

PageQuestion::Answer PageQuestion::Poll(const BrowserState& state, Clock::time_point now) {
    if (!state.created || !state.created->success)
        return Answer::Pending;
    const auto& result = state.lastScriptResult;
    if (askedAt && result && result->requestId == requestId) {
        answered = true;
        askedAt.reset();
        if (!result->success) {
            failureText = result->result;
            return Answer::Unanswerable;
        }
        return result->result == "true" ? Answer::Yes : Answer::No;
    }
    if (!answered && firstAskedAt && now - *firstAskedAt >= SilenceTime)
        return Answer::Unanswerable;
    const bool unanswered = askedAt && now - *askedAt >= AnswerTime;
    if ((!askedAt && now - lastAskedAt >= AskInterval) || unanswered) {
        ++requestId;
        askedAt = lastAskedAt = now;
        if (!firstAskedAt)
            firstAskedAt = now;
        connection.ExecuteJavaScript(state.created->hwnd, requestId, expression);
    }
    return Answer::Pending;
}

std::string SelectorPresentExpression(const std::string& selector) {
    return "document.querySelector(" + QuotedForScript(selector) + ") !== null";
}

void FrameQuiet::Track(std::uint64_t frameNumber, Clock::time_point now) {
    if (frameNumber != lastFrame) {
        lastFrame = frameNumber;
        lastChange = now;
    }
}

bool FrameQuiet::QuietSince(Clock::time_point since, Clock::time_point now, Clock::duration quietTime) const {
    return lastFrame > 0 && now - std::max(lastChange, since) >= quietTime;
}

} // namespace Vantrel::Tools
