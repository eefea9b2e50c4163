// pelto-view's input: SDL events in, the Windows messages and IME commands a game would forward out.
#include "tools/view/HostInput.h"
#include "tools/view/Cursors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Vantrel::Tools {
namespace {

// Builds a key event: `sym` is the key in the current layout, `scancode` the physical position,
// and `state` follows the type.
SDL_Event KeyEvent(std::uint32_t type, SDL_Scancode scancode, SDL_Keycode sym, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    return event;
}

// Builds input or composition text; strncpy leaves the last byte zero so the text stays
// terminated, and `start` is the composition's cursor.
SDL_Event TextEvent(std::uint32_t type, const char* text, int start = 0) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_TEXTINPUT) {
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    } else {
        std::strncpy(event.edit.text, text, sizeof event.edit.text - 1);
        event.edit.start = start;
    }
    return event;
}

// Motion events carry the position in `motion` and button events in `button`, so each type fills
// its own member.
SDL_Event MouseEvent(std::uint32_t type, int x, int y, std::uint8_t button = 0) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = x;
        event.motion.y = y;
    } else {
        event.button.type = type;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
    }
    return event;
}

// The direction is not flipped, so the sign of `notches` is the sign of the scroll.
SDL_Event WheelEvent(int notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return event;
}

struct KeyCase {
    const char* name;
    SDL_Event event;
    SDL_Keymod modifiers;
    std::vector<HostInput> expected;
};

using W = WindowMessage;

// The messages are WM_KEYDOWN 0x100, WM_KEYUP 0x101, WM_CHAR 0x102 and WM_SYSKEYDOWN 0x104. lParam
// holds the repeat count in bits 0-15, the scan code in 16-23, the extended flag in 24, Alt in 29,
// the previous state in 30 and the transition in 31. For a letter, 0x001E0001 is count 1 with scan
// code 0x1E; its release adds bits 30 and 31, giving 0xC01E0001, and an auto-repeat adds bit 30
// only, giving 0x401E0001.
TEST(InputTranslator, KeysBecomeKeyMessagesWithVirtualKeysAndScanCodeLParams) {
    // The virtual key follows the layout while the scan code follows the position: SDLK_a on the Q
    // key gives 'A' with scan code 0x10. The right arrow sets the extended bit, but keypad 4 with
    // Num Lock does not, and it gives VK 0x64. Keys that type something add a WM_CHAR: Enter and
    // Backspace add their own code, and Control+C adds 3. Alt and Alt+F4 are system keys with bit
    // 29 set, F10 is a system key without it, and AltGr stays a plain extended WM_KEYDOWN. F13
    // gives nothing.
    const KeyCase cases[] = {
        {"letter down",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a),
         KMOD_NONE,
         {W{0x100, 'A', 0x001E0001}}},
        {"letter up", KeyEvent(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a), KMOD_NONE, {W{0x101, 'A', 0xC01E0001}}},
        {"auto-repeat",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, true),
         KMOD_NONE,
         {W{0x100, 'A', 0x401E0001}}},
        {"letter by layout (AZERTY A)",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_a),
         KMOD_NONE,
         {W{0x100, 'A', 0x00100001}}},
        {"arrow block is extended",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, SDLK_RIGHT),
         KMOD_NONE,
         {W{0x100, 0x27, 0x014D0001}}},
        {"keypad arrow is not",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_4, SDLK_KP_4),
         KMOD_NUM,
         {W{0x100, 0x64, 0x004B0001}}},
        {"enter types a carriage return",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN),
         KMOD_NONE,
         {W{0x100, 0x0D, 0x001C0001}, W{0x102, 0x0D, 0x001C0001}}},
        {"keypad enter is extended",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER),
         KMOD_NONE,
         {W{0x100, 0x0D, 0x011C0001}, W{0x102, 0x0D, 0x011C0001}}},
        {"backspace",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE),
         KMOD_NONE,
         {W{0x100, 0x08, 0x000E0001}, W{0x102, 0x08, 0x000E0001}}},
        {"control+C types 3",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_C, SDLK_c),
         KMOD_LCTRL,
         {W{0x100, 'C', 0x002E0001}, W{0x102, 0x03, 0x002E0001}}},
        {"alt is a system key",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT),
         KMOD_NONE,
         {W{0x104, 0x12, 0x20380001}}},
        {"alt+F4", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4), KMOD_LALT, {W{0x104, 0x73, 0x203E0001}}},
        {"F10 is a system key",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F10, SDLK_F10),
         KMOD_NONE,
         {W{0x104, 0x79, 0x00440001}}},
        {"right control is extended",
         KeyEvent(SDL_KEYUP, SDL_SCANCODE_RCTRL, SDLK_RCTRL),
         KMOD_NONE,
         {W{0x101, 0x11, 0xC11D0001}}},
        {"AltGr is right alt with control",
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RALT, SDLK_RALT),
         KMOD_LCTRL,
         {W{0x100, 0x12, 0x01380001}}},
        {"unknown key", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F13, SDLK_F13), KMOD_NONE, {}},
    };
    for (const KeyCase& key : cases) {
        // Each case gets a fresh translator, since a translator remembers the last key and the
        // held buttons.
        InputTranslator translator;
        EXPECT_EQ(translator.Translate(key.event, key.modifiers), key.expected) << key.name;
    }
}

TEST(InputTranslator, TextBecomesCharactersWithTheLastKeysLParam) {
    InputTranslator translator;
    // This key only sets what is remembered: its scan code 0x12 goes into the lParam of the
    // characters that follow.
    translator.Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_E, SDLK_e), KMOD_NONE);
    // é is U+00E9, a single UTF-16 unit, so it is sent as one WM_CHAR.
    EXPECT_EQ(translator.Translate(TextEvent(SDL_TEXTINPUT, "é"), KMOD_NONE),
              (std::vector<HostInput>{W{0x102, 0xE9, 0x00120001}}));
    // Outside the basic plane a character is two UTF-16 units, one WM_CHAR each, as Windows sends it.
    EXPECT_EQ(translator.Translate(TextEvent(SDL_TEXTINPUT, "😀"), KMOD_NONE),
              (std::vector<HostInput>{W{0x102, 0xD83D, 0x00120001}, W{0x102, 0xDE00, 0x00120001}}));
}

TEST(InputTranslator, CompositionGoesToTheImeCommands) {
    InputTranslator translator;
    // An empty composition while none is under way gives nothing; the same event later, during a
    // composition, ends it with ImeCancel.
    EXPECT_TRUE(translator.Translate(TextEvent(SDL_TEXTEDITING, ""), KMOD_NONE).empty());
    EXPECT_EQ(translator.Translate(TextEvent(SDL_TEXTEDITING, "にほ", 1), KMOD_NONE),
              (std::vector<HostInput>{ImeComposition{u"にほ", 1}}));
    // The cursor is counted in UTF-16 units: start 1 falls after the emoji, which takes two units,
    // so it becomes 2.
    EXPECT_EQ(translator.Translate(TextEvent(SDL_TEXTEDITING, "😀に", 1), KMOD_NONE),
              (std::vector<HostInput>{ImeComposition{u"😀に", 2}}));
    // While a composition is under way, text input commits it instead of becoming WM_CHARs.
    EXPECT_EQ(translator.Translate(TextEvent(SDL_TEXTINPUT, "日本"), KMOD_NONE),
              (std::vector<HostInput>{ImeCommit{u"日本"}}));
    EXPECT_EQ(translator.Translate(TextEvent(SDL_TEXTEDITING, "한"), KMOD_NONE),
              (std::vector<HostInput>{ImeComposition{u"한", 0}}));
    // After the cancel, the next text is a WM_CHAR again, with lParam 1 (count 1, scan code 0),
    // since no key was pressed on this translator.
    EXPECT_EQ(translator.Translate(TextEvent(SDL_TEXTEDITING, ""), KMOD_NONE),
              (std::vector<HostInput>{ImeCancel{}}));
    // With the composition gone, text is typed again.
    EXPECT_EQ(translator.Translate(TextEvent(SDL_TEXTINPUT, "a"), KMOD_NONE),
              (std::vector<HostInput>{W{0x102, 'a', 1}}));
}

// wParam holds MK_LBUTTON 0x1, MK_RBUTTON 0x2, MK_SHIFT 0x4, MK_CONTROL 0x8 and MK_MBUTTON 0x10;
// lParam holds y in the high word and x in the low word, so 0x0014000A is x 10, y 20.
TEST(InputTranslator, MouseCarriesButtonsModifiersAndPosition) {
    InputTranslator translator;
    EXPECT_EQ(translator.Translate(MouseEvent(SDL_MOUSEMOTION, 10, 20), KMOD_NONE),
              (std::vector<HostInput>{W{0x200, 0, 0x0014000A}}));
    EXPECT_EQ(translator.Translate(MouseEvent(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_LEFT), KMOD_NONE),
              (std::vector<HostInput>{W{0x201, 0x1, 0x0014000A}}));
    // The left button pressed before is still held, so the motion carries its 0x1 together with
    // Shift's 0x4.
    EXPECT_EQ(translator.Translate(MouseEvent(SDL_MOUSEMOTION, 11, 20), KMOD_LSHIFT),
              (std::vector<HostInput>{W{0x200, 0x1 | 0x4, 0x0014000B}}));
    EXPECT_EQ(translator.Translate(MouseEvent(SDL_MOUSEBUTTONDOWN, 11, 20, SDL_BUTTON_RIGHT), KMOD_LCTRL),
              (std::vector<HostInput>{W{0x204, 0x1 | 0x2 | 0x8, 0x0014000B}}));
    // WM_LBUTTONUP 0x202 lists the buttons still down after the release, which is only the right
    // one, 0x2.
    EXPECT_EQ(translator.Translate(MouseEvent(SDL_MOUSEBUTTONUP, 11, 20, SDL_BUTTON_LEFT), KMOD_NONE),
              (std::vector<HostInput>{W{0x202, 0x2, 0x0014000B}}));
    EXPECT_EQ(translator.Translate(MouseEvent(SDL_MOUSEBUTTONUP, 11, 20, SDL_BUTTON_RIGHT), KMOD_NONE),
              (std::vector<HostInput>{W{0x205, 0, 0x0014000B}}));
    EXPECT_EQ(translator.Translate(MouseEvent(SDL_MOUSEBUTTONDOWN, 1, 2, SDL_BUTTON_MIDDLE), KMOD_NONE),
              (std::vector<HostInput>{W{0x207, 0x10, 0x00020001}}));
    // X buttons have no translation and give nothing.
    EXPECT_TRUE(
        translator.Translate(MouseEvent(SDL_MOUSEBUTTONDOWN, 1, 2, SDL_BUTTON_X1), KMOD_NONE).empty());
}

// The wheel's wParam has the delta in its high word and the modifiers in its low word, and lParam
// is the last motion's position.
TEST(InputTranslator, WheelNotchesAre120AtTheLastMousePosition) {
    InputTranslator translator;
    translator.Translate(MouseEvent(SDL_MOUSEMOTION, 30, 40), KMOD_NONE);
    // One notch is +120, 0x0078, and position 30, 40 gives 0x0028001E.
    EXPECT_EQ(translator.Translate(WheelEvent(1), KMOD_NONE),
              (std::vector<HostInput>{W{0x20A, 0x00780000, 0x0028001E}}));
    // Two notches down are -240, which is 0xFF10 as a 16-bit word, with MK_SHIFT 0x4 in the low
    // word.
    EXPECT_EQ(translator.Translate(WheelEvent(-2), KMOD_LSHIFT),
              (std::vector<HostInput>{W{0x20A, 0xFF100004, 0x0028001E}}));
    EXPECT_TRUE(translator.Translate(WheelEvent(0), KMOD_NONE).empty());
}

TEST(InputTranslator, PositionsAreInBrowserPixelsWhenTheWindowIsScaled) {
    InputTranslator translator;
    // The window shows 640x360 of a 1280x720 browser, so positions double: 10, 20 becomes 20, 40,
    // which is lParam 0x00280014.
    translator.SetScale(640, 360, 1280, 720);
    EXPECT_EQ(translator.Translate(MouseEvent(SDL_MOUSEMOTION, 10, 20), KMOD_NONE),
              (std::vector<HostInput>{W{0x200, 0, 0x00280014}}));
}

TEST(InputTranslator, LeavingTheWindowIsMouseLeave) {
    InputTranslator translator;
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    // WM_MOUSELEAVE 0x2A3, with both parameters zero.
    EXPECT_EQ(translator.Translate(leave, KMOD_NONE), (std::vector<HostInput>{W{0x2A3, 0, 0}}));
}

TEST(Cursors, WindowsCursorIdsBecomeSystemCursors) {
    // 32513 and 32649 are the Windows IDC_IBEAM and IDC_HAND ids, and 0 gives the arrow.
    EXPECT_EQ(ToSystemCursor(32513), SDL_SYSTEM_CURSOR_IBEAM);
    EXPECT_EQ(ToSystemCursor(32649), SDL_SYSTEM_CURSOR_HAND);
    EXPECT_EQ(ToSystemCursor(0), SDL_SYSTEM_CURSOR_ARROW);
}

} // namespace
} // namespace Vantrel::Tools
