/*
 * Converts SDL events into Windows window messages and IME commands for the browser. Translate
 * dispatches by event type: keys go through ToWindowsKey and build their lParam from scan code and
 * flags, text input becomes WM_CHAR units or an IME commit, and editing events open, update or
 * cancel a composition. The translator keeps state across calls: held mouse buttons as MK_ flags,
 * the last key-down lParam reused for WM_CHAR from text, the last mouse position reused for wheel
 * messages, and whether a composition is open. Events must therefore be fed in the order SDL
 * delivers them.
 */
#include "tools/view/HostInput.h"

#include "platform/MessageParams.h"
#include "platform/WinApiConstants.h"
#include "tools/view/KeyCodes.h"
#include "wire/TextConvert.h"

#include <algorithm>
#include <cmath>

namespace Vantrel::Tools {

using namespace Vantrel::Platform;

namespace {

constexpr std::uint32_t VK_F10 = 0x79;
constexpr int WheelDelta = 120; // one notch, as Windows counts it

// The character Windows' TranslateMessage makes of a key that SDL reports no text for.
char16_t ControlCharacter(std::uint32_t virtualKey, bool control, bool alt) {
    // Return, Backspace, Tab and Escape give their own virtual-key code as the character.
    if (virtualKey == VK_RETURN || virtualKey == VK_BACK || virtualKey == VK_TAB || virtualKey == VK_ESCAPE)
        return static_cast<char16_t>(virtualKey);
    // Control with a letter gives a control code counted from 1: Ctrl+A is 1, Ctrl+Z is 26.
    if (control && !alt && virtualKey >= VK_A && virtualKey <= VK_Z)
        return static_cast<char16_t>(virtualKey - VK_A + 1);
    return 0;
}

} // namespace

void InputTranslator::SetScale(int windowWidth, int windowHeight, int browserWidth, int browserHeight) {
    // A zero or negative window side keeps the scale at 1. Example: a 1600-pixel-wide browser in
    // an 800-pixel-wide window gives scaleX 2.
    scaleX = windowWidth > 0 ? static_cast<double>(browserWidth) / windowWidth : 1.0;
    scaleY = windowHeight > 0 ? static_cast<double>(browserHeight) / windowHeight : 1.0;
}

std::uint64_t InputTranslator::Position(int x, int y) {
    // Rounds to the nearest browser pixel (window x 10 at scale 2 becomes 20) and remembers the
    // packed point, because wheel events carry no position of their own.
    lastPosition = static_cast<std::uint64_t>(
        PointParam(static_cast<int>(std::lround(x * scaleX)), static_cast<int>(std::lround(y * scaleY))));
    return lastPosition;
}

std::uint64_t InputTranslator::MouseFlags(SDL_Keymod modifiers) const {
    return buttons | ((modifiers & KMOD_SHIFT) ? MK_SHIFT : 0) | ((modifiers & KMOD_CTRL) ? MK_CONTROL : 0);
}

std::vector<HostInput> InputTranslator::Translate(const SDL_Event& event, SDL_Keymod modifiers) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return Key(event.key, modifiers);
    case SDL_TEXTINPUT:
        return Text(event.text.text);
    case SDL_TEXTEDITING:
        return Editing(event.edit);
    case SDL_MOUSEMOTION:
        return {WindowMessage{WM_MOUSEMOVE, MouseFlags(modifiers), Position(event.motion.x, event.motion.y)}};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Both arrays are indexed by SDL's button number; entry 0 is never read, since only left,
        // middle and right pass the check below.
        static constexpr std::uint32_t Downs[] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
        static constexpr std::uint64_t Flags[] = {0, MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
        const std::uint8_t button = event.button.button;
        if (button < SDL_BUTTON_LEFT || button > SDL_BUTTON_RIGHT)
            return {};
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // The held flags are updated before the message is built, so a down message already
        // carries its own button and an up message no longer does.
        buttons = down ? (buttons | Flags[button]) : (buttons & ~Flags[button]);
        // Each button's up message follows its down message in the Windows numbering.
        const std::uint32_t message = Downs[button] + (down ? 0 : 1);
        return {WindowMessage{message, MouseFlags(modifiers), Position(event.button.x, event.button.y)}};
    }
    case SDL_MOUSEWHEEL: {
        // Flipped wheels report an inverted y, which is negated here. Example: two notches give a
        // delta of 240; the clamp keeps the value within a signed 16-bit range.
        const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches == 0)
            return {};
        const int delta = std::clamp(notches * WheelDelta, -32768, 32767);
        return {WindowMessage{WM_MOUSEWHEEL, WheelParam(delta, MouseFlags(modifiers)), lastPosition}};
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE)
            return {WindowMessage{WM_MOUSELEAVE, 0, 0}};
        return {};
    default:
        return {};
    }
}

std::vector<HostInput> InputTranslator::Key(const SDL_KeyboardEvent& event, SDL_Keymod modifiers) {
    const std::optional<WindowsKey> key = ToWindowsKey(event.keysym);
    if (!key)
        return {};
    const bool down = event.type == SDL_KEYDOWN;
    const bool control = (modifiers & KMOD_CTRL) != 0;
    // The Alt key itself counts as Alt even when the modifier state does not show it.
    const bool alt = (modifiers & KMOD_ALT) != 0 || key->virtualKey == VK_MENU;
    // Windows sends Alt combinations, Alt itself and F10 as system keys, unless Control is held too.
    const bool system = (alt || key->virtualKey == VK_F10) && !control;
    // The context bit follows the same Alt-without-Control rule as the system flag; KeyParam is
    // also told whether this is a release.
    std::uint64_t lParam = KeyParam(static_cast<int>(key->scanCode), key->extended, !down) |
                           (alt && !control ? KeyContextBit : 0);
    if (down && event.repeat)
        lParam |= KeyPreviousBit;
    const std::uint32_t message =
        down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    std::vector<HostInput> out{WindowMessage{message, key->virtualKey, lParam}};
    if (down) {
        // Remembered so that WM_CHAR messages built from later SDL text input carry this key's
        // lParam.
        lastKeyLParam = lParam;
        // Because Control excludes Alt here, Ctrl+Alt+letter still yields a control code.
        if (const char16_t character = ControlCharacter(key->virtualKey, control, alt && !control))
            out.push_back(WindowMessage{WM_CHAR, character, lParam});
    }
    return out;
}

std::vector<HostInput> InputTranslator::Text(const char* utf8) {
    const std::u16string text = Pelto::Utf8ToUtf16(utf8);
    // Text arriving while a composition is open is the IME's commit, sent whole rather than as
    // characters, and it ends the composition.
    if (composing) {
        composing = false;
        return {ImeCommit{text}};
    }
    std::vector<HostInput> out;
    // One WM_CHAR per UTF-16 unit, so a character outside the basic plane goes as two surrogate
    // messages.
    for (const char16_t unit : text)
        out.push_back(WindowMessage{WM_CHAR, unit, lastKeyLParam});
    return out;
}

std::vector<HostInput> InputTranslator::Editing(const SDL_TextEditingEvent& event) {
    const std::u16string text = Pelto::Utf8ToUtf16(event.text);
    // An empty editing text ends an open composition as a cancel; with none open it is ignored.
    if (text.empty()) {
        if (!composing)
            return {};
        composing = false;
        return {ImeCancel{}};
    }
    composing = true;
    // SDL counts the cursor in characters; the IME commands count UTF-16 units.
    std::int32_t cursor = 0;
    // Walks `start` characters, stepping two units over a high surrogate. Example: for "a😀b"
    // (units a, D83D, DE00, b) and start 2, cursor becomes 3.
    for (std::int32_t characters = 0;
         cursor < static_cast<std::int32_t>(text.size()) && characters < event.start; ++characters)
        cursor += (text[static_cast<std::size_t>(cursor)] & 0xFC00) == 0xD800 ? 2 : 1;
    // The min keeps the cursor inside the text when the last step jumped past a high surrogate at
    // its very end.
    return {ImeComposition{text, std::min<std::int32_t>(cursor, static_cast<std::int32_t>(text.size()))}};
}

std::string MessageName(std::uint32_t message) {
    static constexpr std::pair<std::uint32_t, const char*> Names[] = {
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_SYSCHAR, "WM_SYSCHAR"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
        {WM_MBUTTONUP, "WM_MBUTTONUP"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
        {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
    };
    for (const auto& [number, name] : Names)
        if (number == message)
            return name;
    // Unknown messages print with at least four hex digits: 0x5 becomes "0x0005".
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04x", message);
    return hex;
}

} // namespace Vantrel::Tools
