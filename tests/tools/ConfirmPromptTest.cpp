// pelto-view's confirm prompt: which input answers a confirm, how, and that none is lost or answered twice.
#include "tools/view/ConfirmPrompt.h"

#include <gtest/gtest.h>

namespace Vantrel::Tools {
namespace {

// The client size given to every Take call and to the button layout; the buttons are placed from
// it.
constexpr Size Client{800, 400};

// Builds a key press or release; only its type and scancode are set.
SDL_Event Key(std::uint32_t type, SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.keysym.scancode = scancode;
    return event;
}

// Builds a left-button event at the centre of `where`, so the click lands inside that rectangle.
SDL_Event Button(std::uint32_t type, const SDL_Rect& where) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = where.x + where.w / 2;
    event.button.y = where.y + where.h / 2;
    return event;
}

// A confirm whose callback id must come back in its answer; its first field, 7, also returns in
// every ConfirmAnswer below.
Sdk::JSDialogEvent Confirm(std::int64_t callbackId) {
    return {7, 1, "Go on?", callbackId};
}

struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::optional<bool> accept; // empty: the confirm stays open
};

TEST(ConfirmPromptTest, KeysAndButtonsAnswerOnRelease) {
    const SDL_Rect ok = ConfirmPrompt::OkButton(Client), cancel = ConfirmPrompt::CancelButton(Client);
    // A 1x1 rectangle in the corner, used as a click that hits neither button.
    const SDL_Rect nowhere{0, 0, 1, 1};
    const Case cases[] = {
        {"Enter", {Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN), Key(SDL_KEYUP, SDL_SCANCODE_RETURN)}, true},
        {"keypad Enter",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER), Key(SDL_KEYUP, SDL_SCANCODE_KP_ENTER)},
         true},
        {"Y", {Key(SDL_KEYDOWN, SDL_SCANCODE_Y), Key(SDL_KEYUP, SDL_SCANCODE_Y)}, true},
        {"Escape", {Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE), Key(SDL_KEYUP, SDL_SCANCODE_ESCAPE)}, false},
        {"N", {Key(SDL_KEYDOWN, SDL_SCANCODE_N), Key(SDL_KEYUP, SDL_SCANCODE_N)}, false},
        {"OK button", {Button(SDL_MOUSEBUTTONDOWN, ok), Button(SDL_MOUSEBUTTONUP, ok)}, true},
        {"Cancel button", {Button(SDL_MOUSEBUTTONDOWN, cancel), Button(SDL_MOUSEBUTTONUP, cancel)}, false},
        {"a press alone", {Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN)}, std::nullopt},
        // The release of a key pressed before the confirm opened belongs to that earlier press.
        {"a release alone", {Key(SDL_KEYUP, SDL_SCANCODE_RETURN)}, std::nullopt},
        {"another key", {Key(SDL_KEYDOWN, SDL_SCANCODE_A), Key(SDL_KEYUP, SDL_SCANCODE_A)}, std::nullopt},
        {"a click beside the buttons",
         {Button(SDL_MOUSEBUTTONDOWN, nowhere), Button(SDL_MOUSEBUTTONUP, nowhere)},
         std::nullopt},
        {"pressed on OK, released on Cancel",
         {Button(SDL_MOUSEBUTTONDOWN, ok), Button(SDL_MOUSEBUTTONUP, cancel)},
         std::nullopt},
    };
    // Each case gets a fresh prompt, so no press or answer carries over from the case before.
    for (const Case& test : cases) {
        ConfirmPrompt prompt;
        prompt.Ask(Confirm(42));
        std::optional<ConfirmAnswer> answer;
        // Events after an answer are not fed, so each case checks only the first answer.
        for (const SDL_Event& event : test.events)
            if (!answer)
                answer = prompt.Take(event, Client);
        // An answered confirm closes the prompt; an unanswered one must leave it open with no
        // answer.
        if (test.accept) {
            EXPECT_EQ(answer, (ConfirmAnswer{7, 42, *test.accept})) << test.name;
            EXPECT_FALSE(prompt.IsOpen()) << test.name;
        } else {
            EXPECT_FALSE(answer) << test.name;
            EXPECT_TRUE(prompt.IsOpen()) << test.name;
        }
    }
}

TEST(ConfirmPromptTest, ConfirmsAreAnsweredOnceInTheirOrderAndCancelledWhenTheViewerCloses) {
    ConfirmPrompt prompt;
    // With no confirm asked, even a release that would otherwise answer gives nothing.
    EXPECT_FALSE(prompt.Take(Key(SDL_KEYUP, SDL_SCANCODE_RETURN), Client)) << "nothing to answer";
    prompt.Ask(Confirm(1));
    prompt.Ask(Confirm(2));
    prompt.Ask(Confirm(3));
    // The press alone gives no answer; only its release answers confirm 1, the oldest of the
    // three.
    prompt.Take(Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN), Client);
    EXPECT_EQ(prompt.Take(Key(SDL_KEYUP, SDL_SCANCODE_RETURN), Client), (ConfirmAnswer{7, 1, true}));
    // The next confirm needs a press of its own.
    EXPECT_FALSE(prompt.Take(Key(SDL_KEYUP, SDL_SCANCODE_RETURN), Client));
    // Cancelling answers every remaining confirm with false, in the order they were asked, and
    // leaves none, so a second call returns an empty list.
    EXPECT_EQ(prompt.CancelAll(), (std::vector<ConfirmAnswer>{{7, 2, false}, {7, 3, false}}));
    EXPECT_FALSE(prompt.IsOpen());
    EXPECT_TRUE(prompt.CancelAll().empty());
}

TEST(ConfirmPromptTest, ButtonsLieSideBySideInsideEvenATinyWindow) {
    // From a usual window down to 1x1, Cancel stays left of OK without overlap, and both stay
    // inside the client area.
    for (const Size client : {Size{800, 400}, Size{30, 10}, Size{1, 1}}) {
        const SDL_Rect cancel = ConfirmPrompt::CancelButton(client), ok = ConfirmPrompt::OkButton(client);
        EXPECT_LE(cancel.x + cancel.w, ok.x) << client.width;
        EXPECT_GE(cancel.x, 0) << client.width;
        EXPECT_LE(ok.x + ok.w, client.width) << client.width;
        EXPECT_GE(cancel.y, 0) << client.width;
        EXPECT_LE(ok.y + ok.h, client.height) << client.width;
    }
}

} // namespace
} // namespace Vantrel::Tools
