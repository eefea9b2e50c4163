/*
 * Runs pelto-view's main loop: an SDL window that shows a browser created over a pelto connection
 * and forwards the user's input to it. Run alternates between draining SDL events and draining
 * pelto events. SDL events go to the confirm prompt, then the F5/F6 hot keys, then the
 * InputTranslator, in that order of precedence; HandlePeltoEvent dispatches pelto events by type.
 * Shared state links the two sides: browser stays 0 until creation succeeds and gates all
 * forwarding, texture holds the shared frame opened on creation and on each accepted resize, and
 * exitCode, once Stop sets it, ends the loop. Resizes go out one at a time, gated by resizing and
 * refusedSize.
 */
#include "tools/view/PeltoView.h"

#include "tools/view/Cursors.h"
#include "wire/SerializedRecords.h"
#include "wire/TextConvert.h"

#include <algorithm>
#include <cstdio>
#include <variant>

namespace Vantrel::Tools {

namespace {

// The engine's "no range": the composition replaces nothing that was there before.
constexpr Pelto::Range NoRange{-1, -1};
// Colour of the underline that Forward puts under the whole composition.
constexpr std::uint32_t UnderlineBlack = 0xFF000000;

// The usual overload set for std::visit: one lambda per alternative, combined into one callable.
template <class... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };

} // namespace

int PeltoView::Run() {
    // A nonzero result from CreateBrowser counts as failure, so the loop never starts.
    if (connection.CreateBrowser(1, options.url, options.size.width, options.size.height, {}))
        return Stop("could not send the create command");
    while (!exitCode) {
        SDL_Event event;
        // Waiting at most 8 ms for a window event keeps pelto's events and frame updates polled
        // even while the user does nothing.
        if (SDL_WaitEventTimeout(&event, 8)) {
            // After the first event the rest of the queue is drained without waiting; a closed
            // window ends the loop at once with exit code 0.
            do {
                if (!HandleWindowEvent(event))
                    return Stop("");
            } while (!exitCode && SDL_PollEvent(&event));
        }
        // Every pelto event already received is handled before drawing; events that fail to decode
        // are skipped.
        while (!exitCode) {
            const std::optional<Sdk::RawEvent> raw = connection.PollEvent();
            if (!raw)
                break;
            if (const std::optional<Sdk::Event> decoded = Sdk::DecodeEvent(*raw); decoded)
                HandlePeltoEvent(*decoded);
        }
        // Checked after draining, so events that arrived before the connection broke are still
        // handled.
        if (!exitCode && connection.EventFailure())
            return Stop("pelto closed the connection");
        FollowWindowSize();
        // A new frame in the shared texture, or a window or dialog change that set redraw, leads
        // to at most one Present per loop, which is told whether a confirm is open.
        if (texture.IsOpen() && window.Update(texture))
            redraw = true;
        if (std::exchange(redraw, false))
            window.Present(confirms.IsOpen());
    }
    return *exitCode;
}

int PeltoView::Stop(const std::string& failure) {
    if (!failure.empty())
        std::fprintf(stderr, "pelto-view: %s\n", failure.c_str());
    // An empty failure is a normal end: exit code 0 and nothing printed; any text gives exit code
    // 1.
    exitCode = failure.empty() ? 0 : 1;
    return *exitCode;
}

// False when the window was closed.
bool PeltoView::HandleWindowEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        // A confirm nobody answered would hold its page for good.
        for (const ConfirmAnswer& answer : confirms.CancelAll())
            SendAnswer(answer);
        // Returning false makes Run stop with exit code 0.
        return false;
    }
    // Only exposure and size changes need a redraw here; new frames are noticed in Run.
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        redraw = true;
    // While a confirm is open it takes every event, so hot keys and page input wait until all
    // confirms are answered.
    if (confirms.IsOpen()) {
        if (const std::optional<ConfirmAnswer> answer = confirms.Take(event, window.ClientSize()))
            SendAnswer(*answer);
        return true;
    }
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && HandleHotKey(event.key))
        return true;
    // Input before the browser exists is dropped, since there is no browser id to send it to.
    if (browser == 0)
        return true;
    // The modifier state is read now rather than taken from the event, so mouse messages carry
    // Shift and Control as well.
    for (const HostInput& input : translator.Translate(event, SDL_GetModState()))
        Forward(input);
    return true;
}

// F5 reloads (Shift+F5 past the cache) and F6 runs the script of --script; neither reaches the page.
bool PeltoView::HandleHotKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    if (code != SDLK_F5 && code != SDLK_F6)
        return false;
    // Releases and repeats of F5 and F6 are swallowed too, so the page never sees half of a hot
    // key; before the browser exists both keys do nothing.
    if (key.type != SDL_KEYDOWN || key.repeat || browser == 0)
        return true;
    if (code == SDLK_F5) {
        const bool ignoreCache = (key.keysym.mod & KMOD_SHIFT) != 0;
        connection.ReloadBrowser(browser, ignoreCache);
        std::printf("reload%s\n", ignoreCache ? " ignoring the cache" : "");
    } else if (options.script.empty()) {
        std::printf("no script: start pelto-view with --script CODE\n");
    } else {
        // Request ids start at 1 and grow with each run, matching the id printed with the script's
        // result.
        connection.ExecuteJavaScript(browser, ++scriptRequest, options.script);
        std::printf("script %d sent\n", scriptRequest);
    }
    std::fflush(stdout);
    return true;
}

void PeltoView::Forward(const HostInput& input) {
    std::visit(Overloaded{
                   [&](const WindowMessage& message) {
                       connection.WinMsg(browser, message.message, message.wParam, message.lParam);
                       if (options.verbose)
                           std::printf("send %s 0x%llx 0x%llx\n", MessageName(message.message).c_str(),
                                       static_cast<unsigned long long>(message.wParam),
                                       static_cast<unsigned long long>(message.lParam));
                   },
                   [&](const ImeComposition& composition) {
                       // Example: a text of 3 UTF-16 units gives one underline spanning 0 to 3,
                       // and a cursor of 1 becomes an empty selection at 1.
                       const auto length = static_cast<std::int32_t>(composition.text.size());
                       const Pelto::CompositionUnderline underline{{0, length}, UnderlineBlack, 0, 0};
                       connection.ImeSetComposition(browser, composition.text, {underline}, NoRange,
                                                    {composition.cursor, composition.cursor});
                       if (options.verbose)
                           std::printf("send ImeSetComposition %s cursor %d\n",
                                       Pelto::Utf16ToUtf8(composition.text).c_str(), composition.cursor);
                   },
                   [&](const ImeCommit& commit) {
                       // Commits go out with NoRange, so they replace nothing that was there
                       // before.
                       connection.ImeCommitText(browser, commit.text, NoRange, 0);
                       if (options.verbose)
                           std::printf("send ImeCommitText %s\n", Pelto::Utf16ToUtf8(commit.text).c_str());
                   },
                   [&](const ImeCancel&) {
                       connection.ImeCancelComposition(browser);
                       if (options.verbose)
                           std::printf("send ImeCancelComposition\n");
                   },
               },
               input);
    if (options.verbose)
        std::fflush(stdout);
}

void PeltoView::OpenTexture(const Pelto::SharedTextureInfo& info) {
    Sdk::SharedTexture opened;
    // On failure the previous texture, if any, stays in use and the error is only reported.
    if (const std::error_code error = Sdk::SharedTexture::Open(info.sharedHandle, opened)) {
        std::fprintf(stderr, "pelto-view: could not open the shared texture: %s\n", error.message().c_str());
        return;
    }
    // The old texture is replaced only after the new one has opened.
    texture = std::move(opened);
    std::printf("texture %ux%u\n", texture.Width(), texture.Height());
    std::fflush(stdout);
}

// The page's dialogs: confirms are asked in the window itself and answered; the others are only shown.
void PeltoView::AnswerDialog(const Sdk::JSDialogEvent& dialog) {
    std::printf("dialog %d: %s\n", dialog.dialogType, dialog.message.c_str());
    // Type 1 is the one answered; the key hint is printed only when the prompt was empty, so a
    // burst of confirms prints it once.
    if (dialog.dialogType == 1) {
        if (!confirms.IsOpen())
            std::printf("confirm: Enter or Y (or the right button) for OK, Escape or N (or the left button) "
                        "for Cancel\n");
        // Queued behind any open confirm; the title shows the oldest one's message.
        confirms.Ask(dialog);
        ShowTitle();
        redraw = true;
    }
    std::fflush(stdout);
}

void PeltoView::SendAnswer(const ConfirmAnswer& answer) {
    // Used both for answers from the prompt and for confirms cancelled on close; the title then
    // shows the next waiting confirm or the page address again.
    connection.SetJSDialogConfirm(answer.hwnd, answer.callbackId, answer.accept);
    std::printf("confirm answered %s\n", answer.accept ? "OK" : "Cancel");
    std::fflush(stdout);
    ShowTitle();
    redraw = true;
}

// A bare X server draws no title bar, so the question is in the window's title and on standard output.
void PeltoView::ShowTitle() {
    // Falls back to the start URL until an address change arrives.
    window.SetTitle(confirms.IsOpen() ? "pelto-view - confirm: " + confirms.Message()
                                      : "pelto-view - " + (address.empty() ? options.url : address));
}

// The IME's candidate window goes below the composed text, which the engine reports in browser pixels.
void PeltoView::PlaceCandidateWindow(const Sdk::ImeCompositionRangeChangedEvent& range) {
    // Without a texture the browser size is unknown, so no scale could be computed.
    if (range.characterBounds.empty() || !texture.IsOpen())
        return;
    // The loop builds the smallest rectangle holding every character box, starting from the first
    // one.
    int left = range.characterBounds.front().x, top = range.characterBounds.front().y;
    int right = left, bottom = top;
    for (const Pelto::Rect& bounds : range.characterBounds) {
        left = std::min(left, bounds.x);
        top = std::min(top, bounds.y);
        right = std::max(right, bounds.x + bounds.width);
        bottom = std::max(bottom, bounds.y + bounds.height);
    }
    const Size client = window.ClientSize();
    // Example: a 1600×1200 texture in an 800×600 window gives scale 0.5, so a box at browser x 100
    // lands at window x 50; the casts truncate toward zero.
    const double scaleX = static_cast<double>(client.width) / texture.Width();
    const double scaleY = static_cast<double>(client.height) / texture.Height();
    SDL_Rect area{static_cast<int>(left * scaleX), static_cast<int>(top * scaleY),
                  static_cast<int>((right - left) * scaleX), static_cast<int>((bottom - top) * scaleY)};
    SDL_SetTextInputRect(&area);
}

// One resize at a time: the next goes out when pelto has answered the last, so a dragged window
// sends its latest size instead of every size on the way.
void PeltoView::FollowWindowSize() {
    const Size client = window.ClientSize();
    // The scale is refreshed on every loop, before any resize check, so mouse mapping follows the
    // window even while a resize is pending.
    if (texture.IsOpen())
        translator.SetScale(client.width, client.height, static_cast<int>(texture.Width()),
                            static_cast<int>(texture.Height()));
    // A resize waits for the browser, its first texture and pelto's answer to the previous resize.
    if (browser == 0 || resizing || !texture.IsOpen())
        return;
    // Each side is kept between 1 and MaxBrowserSide, so a window shrunk to nothing still asks for
    // 1×1.
    const auto width = static_cast<std::uint32_t>(std::clamp(client.width, 1, MaxBrowserSide));
    const auto height = static_cast<std::uint32_t>(std::clamp(client.height, 1, MaxBrowserSide));
    // The refusal check compares the unclamped client size, so any change to the window lifts the
    // refusal.
    if ((width == texture.Width() && height == texture.Height()) ||
        (refusedSize && refusedSize->width == client.width && refusedSize->height == client.height))
        return;
    lastAskedSize = client;
    // resizing is set only when the command went out (a zero result), so a failed send is retried
    // on the next loop.
    resizing = !connection.ResizeBrowser(browser, width, height);
    if (options.verbose) {
        std::printf("send ResizeBrowser %ux%u\n", width, height);
        std::fflush(stdout);
    }
}

void PeltoView::HandlePeltoEvent(const Sdk::Event& event) {
    std::visit(Overloaded{
                   [&](const Pelto::OnAfterCreatedEventData& created) {
                       // A failed creation ends the program with exit code 1.
                       if (!created.success) {
                           Stop("pelto could not create the browser");
                           return;
                       }
                       // From here on the window's input is forwarded to this browser.
                       browser = created.hwnd;
                       OpenTexture(created.textureInfo);
                   },
                   [&](const Pelto::OnLoadEndEventData&) {
                       // Marks that a page has shown, which decides how a later load error is
                       // handled.
                       loaded = true;
                       std::printf("loaded\n");
                       std::fflush(stdout);
                   },
                   [&](const Sdk::LoadErrorEvent& error) {
                       const std::string line = "could not load " + error.failedUrl + ": " + error.errorText +
                                                " (" + std::to_string(error.errorCode) + ")";
                       // The first page failing leaves nothing to look at; a later one leaves the page on
                       // screen.
                       if (!loaded)
                           Stop(line);
                       else
                           std::fprintf(stderr, "pelto-view: %s\n", line.c_str());
                   },
                   [&](const Pelto::ResizeBrowserResultEventData& resized) {
                       // Clears the gate so FollowWindowSize can send the window's current size,
                       // which may have changed meanwhile.
                       resizing = false;
                       if (resized.success) {
                           OpenTexture(resized.textureInfo);
                       } else {
                           // Remembered so the same size is not asked for again until the window
                           // changes.
                           refusedSize = lastAskedSize;
                           std::fprintf(stderr, "pelto-view: pelto refused to resize the browser to %dx%d\n",
                                        lastAskedSize.width, lastAskedSize.height);
                       }
                   },
                   [&](const Pelto::OnCursorChangeEventData& cursor) {
                       window.SetCursor(ToSystemCursor(cursor.cursor));
                   },
                   [&](const Pelto::OnBeforePopupEventData& popup) {
                       std::printf("popup: %s\n", popup.targetUrl.c_str());
                       std::fflush(stdout);
                   },
                   [&](const Sdk::JSDialogEvent& dialog) { AnswerDialog(dialog); },
                   [&](const Sdk::ImeCompositionRangeChangedEvent& range) { PlaceCandidateWindow(range); },
                   [&](const Pelto::ExecuteJavaScriptResultEventData& result) {
                       std::printf("script %d %s: %s\n", result.requestId,
                                   result.success ? "returned" : "failed", result.result.c_str());
                       std::fflush(stdout);
                   },
                   [&](const Pelto::OnAddressChangeEventData& changed) {
                       // Stored so the title shows the page's current address instead of the start
                       // URL.
                       address = changed.url;
                       ShowTitle();
                   },
                   [&](const Pelto::OnBeforeCloseEventData&) { Stop("the browser closed"); },
                   [](const auto&) {},
               },
               event);
}

} // namespace Vantrel::Tools
