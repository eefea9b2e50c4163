// What pelto has said about pelto-shot's one browser, gathered from the event stream.
#pragma once

#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "wire/FixedEventData.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace Vantrel::Tools {

using Clock = std::chrono::steady_clock;

struct BrowserState {
    std::optional<Pelto::OnAfterCreatedEventData> created;
    std::optional<Clock::time_point> loadEnd;
    std::optional<Sdk::LoadErrorEvent> loadError;
    std::optional<Pelto::ExecuteJavaScriptResultEventData> lastScriptResult;
    bool closed = false;
};

/// Reads pelto's events into a BrowserState.
class BrowserWatch {
public:
    explicit BrowserWatch(Sdk::PeltoConnection& peltoConnection) : connection(peltoConnection) {}

    /// Takes in every event that arrives within `wait`; false once the stream has ended.
    bool Pump(std::chrono::milliseconds wait);

    const BrowserState& State() const { return state; }

private:
    void Take(const Sdk::Event& event);

    Sdk::PeltoConnection& connection;
    BrowserState state;
};

/// A yes-or-no question put to the page as a script expression, asked again until it is answered.
class PageQuestion {
public:
    enum class Answer { Pending, Yes, No, Unanswerable };

    // pelto answers every value that is not a string as a number ("1.000000" for true), so the answer is
    // asked for as text.
    PageQuestion(Sdk::PeltoConnection& peltoConnection, const std::string& scriptExpression)
        : connection(peltoConnection), expression("String(" + scriptExpression + ")") {}

    /// Asks when no question is out (or the last went unanswered for too long) and reads the answer.
    /// Unanswerable when pelto reported that the script could not run, or never answered at all.
    Answer Poll(const BrowserState& state, Clock::time_point now);

    /// Why the last question was unanswerable: the page's error, or empty when pelto ran no script
    /// (it reports that as a failure without a text) or never answered.
    const std::string& FailureText() const { return failureText; }

private:
    Sdk::PeltoConnection& connection;
    std::string expression;
    std::int32_t requestId = 0;
    std::optional<Clock::time_point> askedAt; // of the question still out
    std::optional<Clock::time_point> firstAskedAt;
    Clock::time_point lastAskedAt{};
    bool answered = false;
    std::string failureText;
};

/// The script expression that is true once `selector` matches an element of the page.
std::string SelectorPresentExpression(const std::string& selector);

/// Tracks the texture's frame counter to tell when frames stopped coming.
class FrameQuiet {
public:
    /// Takes the frame counter as it reads at `now`.
    void Track(std::uint64_t frameNumber, Clock::time_point now);

    /// True when at least one frame exists and none came during the `quietTime` before `now`, the quiet time
    /// counted from `since` on: a frame drawn before then (of a load that had not ended, or before the
    /// awaited element was there) does not make the page quiet by having stood still.
    bool QuietSince(Clock::time_point since, Clock::time_point now, Clock::duration quietTime) const;

    /// True when a frame came after `time`.
    bool ChangedAfter(Clock::time_point time) const { return lastFrame > 0 && lastChange > time; }

private:
    std::uint64_t lastFrame = 0;
    Clock::time_point lastChange{};
};

} // namespace Vantrel::Tools
