// Window messages and IME commands of the host, as the engine receives them.
#include "BrowserFixture.h"

#include "platform/WinApiConstants.h"
#include "platform/Window.h"

namespace Vantrel::Testing {
namespace {

using namespace Platform;
using BrowserInputTest = BrowserFixture;

// Packs two 16-bit values into one parameter, low word first, like a mouse message's position.
// Words(10, -3) gives 0xFFFD000A, because -3 cuts to 0xFFFD.
std::uint64_t Words(int low, int high) {
    return static_cast<std::uint16_t>(low) | std::uint64_t{static_cast<std::uint16_t>(high)} << 16;
}

// A key message's second parameter: repeat count 1, the scan code, the extended flag, and for key-ups the
// previous-state and transition bits.
std::uint64_t KeyParam(int scanCode, bool extended = false, bool up = false) {
    // KeyParam(0x1e) is 0x1E0001. The extended flag adds 0x01000000, and a key-up adds 0xC0000000,
    // which sets bits 30 and 31.
    return 1 | std::uint64_t(scanCode) << 16 | (extended ? 0x1000000u : 0u) | (up ? 0xC0000000u : 0u);
}

// Builds the text the test engine records for a SendKeyEvent, with the last three fields fixed at
// 0. The parameter is cast to int, so a key-up's high bits make it negative in the text.
std::string Key(int type, std::uint32_t modifiers, std::uint64_t virtualKey, std::uint64_t param,
                int system = 0) {
    return "SendKeyEvent(" + std::to_string(type) + "," + std::to_string(modifiers) + "," +
           std::to_string(static_cast<int>(virtualKey)) + "," + std::to_string(static_cast<int>(param)) +
           "," + std::to_string(system) + ",0,0,0)";
}

// One message to send, with its two parameters and the engine call it must produce.
struct Step {
    std::uint32_t message;
    std::uint64_t first;
    std::uint64_t second;
    std::string expected; // empty: no engine call
};

// The calls the engine's input interface received, in order.
std::vector<std::string> InputCalls(WindowHandle window) {
    // Keeps only the recorded calls starting with "Send" or "Ime", so focus, resize and other
    // calls do not count.
    std::vector<std::string> input;
    for (const std::string& call : TestEngine::Current()->BrowserForWindow(window)->Calls())
        if (call.starts_with("Send") || call.starts_with("Ime"))
            input.push_back(call);
    return input;
}

// One ordered table, as the key state carries from one message to the next the way it does on Windows; every
// key pressed is released again, and every lock toggled back, by the end.
TEST_F(BrowserInputTest, MessagesBecomeTheEngineEventsOfTheirTable) {
    const WindowHandle window = CreateBrowser().hwnd;
    // Shift's press and release parameters are kept because the expected texts repeat them.
    const std::uint64_t shiftDown = KeyParam(0x2a);
    const std::uint64_t shiftUp = KeyParam(0x2a, false, true);
    // The flags in each row follow the key state the earlier rows leave behind. While Shift is
    // down, B, its character and the wheel carry SHIFT_DOWN, and the wheel's 0xff88 (-120 as a
    // signed 16-bit value) becomes the horizontal delta. System keys carry 1 in the system field.
    // The pad flag depends on the key and its extended bit: Return is a pad key only when
    // extended, and Left only when not. Caps Lock and Num Lock stay flagged from one press until
    // the next press turns them off.
    const Step steps[] = {
        {WM_KEYDOWN, 'A', KeyParam(0x1e), Key(0, 0, 'A', KeyParam(0x1e))},
        // A character message's first parameter is read as a virtual key too: 'a' is VK_NUMPAD1's code.
        {WM_CHAR, 'a', KeyParam(0x1e), Key(3, EVENTFLAG_IS_KEY_PAD, 'a', KeyParam(0x1e))},
        {WM_KEYUP, 'A', KeyParam(0x1e, false, true), Key(2, 0, 'A', KeyParam(0x1e, false, true))},
        {WM_KEYDOWN, VK_SHIFT, shiftDown,
         Key(0, EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_LEFT, VK_SHIFT, shiftDown)},
        {WM_KEYDOWN, 'B', KeyParam(0x30), Key(0, EVENTFLAG_SHIFT_DOWN, 'B', KeyParam(0x30))},
        {WM_CHAR, 'B', KeyParam(0x30), Key(3, EVENTFLAG_SHIFT_DOWN, 'B', KeyParam(0x30))},
        {WM_MOUSEWHEEL, std::uint64_t(0xff88) << 16 | MK_SHIFT, Words(7, 8),
         "SendMouseWheelEvent(7,8,2,-120,0)"},
        {WM_KEYUP, VK_SHIFT, shiftUp, Key(2, 0, VK_SHIFT, shiftUp)},
        {WM_MOUSEWHEEL, std::uint64_t(120) << 16, Words(7, 8), "SendMouseWheelEvent(7,8,0,0,120)"},
        {WM_KEYDOWN, VK_CONTROL, KeyParam(0x1d, true),
         Key(0, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_RIGHT, VK_CONTROL, KeyParam(0x1d, true))},
        {WM_KEYUP, VK_CONTROL, KeyParam(0x1d, true, true), Key(2, 0, VK_CONTROL, KeyParam(0x1d, true, true))},
        {WM_SYSKEYDOWN, VK_MENU, KeyParam(0x38),
         Key(0, EVENTFLAG_ALT_DOWN | EVENTFLAG_IS_LEFT, VK_MENU, KeyParam(0x38), 1)},
        {WM_SYSKEYDOWN, VK_BACK, KeyParam(0x0e), Key(0, EVENTFLAG_ALT_DOWN, VK_BACK, KeyParam(0x0e), 1)},
        {WM_SYSCHAR, 'x', KeyParam(0x2d), Key(3, EVENTFLAG_ALT_DOWN, 'x', KeyParam(0x2d), 1)},
        {WM_MOUSEMOVE, 0, Words(3, 4), "SendMouseMoveEvent(3,4,8,0)"},
        {WM_SYSKEYUP, VK_MENU, KeyParam(0x38, false, true),
         Key(2, 0, VK_MENU, KeyParam(0x38, false, true), 1)},
        {WM_KEYDOWN, VK_RETURN, KeyParam(0x1c, true),
         Key(0, EVENTFLAG_IS_KEY_PAD, VK_RETURN, KeyParam(0x1c, true))},
        {WM_KEYDOWN, VK_RETURN, KeyParam(0x1c), Key(0, 0, VK_RETURN, KeyParam(0x1c))},
        {WM_KEYDOWN, VK_LEFT, KeyParam(0x4b, true), Key(0, 0, VK_LEFT, KeyParam(0x4b, true))},
        {WM_KEYDOWN, VK_LEFT, KeyParam(0x4b), Key(0, EVENTFLAG_IS_KEY_PAD, VK_LEFT, KeyParam(0x4b))},
        {WM_KEYDOWN, VK_DELETE, KeyParam(0x53), Key(0, EVENTFLAG_IS_KEY_PAD, VK_DELETE, KeyParam(0x53))},
        {WM_KEYDOWN, VK_NUMPAD0 + 5, KeyParam(0x4c),
         Key(0, EVENTFLAG_IS_KEY_PAD, VK_NUMPAD0 + 5, KeyParam(0x4c))},
        {WM_KEYDOWN, VK_SEPARATOR, 0, Key(0, 0, VK_SEPARATOR, 0)},
        {WM_KEYDOWN, VK_LWIN, KeyParam(0x5b, true), Key(0, EVENTFLAG_IS_LEFT, VK_LWIN, KeyParam(0x5b, true))},
        {WM_KEYDOWN, VK_RWIN, KeyParam(0x5c, true),
         Key(0, EVENTFLAG_IS_RIGHT, VK_RWIN, KeyParam(0x5c, true))},
        {WM_KEYUP, VK_LWIN, KeyParam(0x5b, true, true),
         Key(2, EVENTFLAG_IS_LEFT, VK_LWIN, KeyParam(0x5b, true, true))},
        {WM_KEYUP, VK_RWIN, KeyParam(0x5c, true, true),
         Key(2, EVENTFLAG_IS_RIGHT, VK_RWIN, KeyParam(0x5c, true, true))},
        {WM_KEYDOWN, VK_CAPITAL, KeyParam(0x3a), Key(0, EVENTFLAG_CAPS_LOCK_ON, VK_CAPITAL, KeyParam(0x3a))},
        {WM_KEYUP, VK_CAPITAL, KeyParam(0x3a, false, true),
         Key(2, EVENTFLAG_CAPS_LOCK_ON, VK_CAPITAL, KeyParam(0x3a, false, true))},
        {WM_KEYDOWN, VK_NUMLOCK, KeyParam(0x45, true),
         Key(0, EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_IS_KEY_PAD, VK_NUMLOCK,
             KeyParam(0x45, true))},
        {WM_LBUTTONDOWN, MK_LBUTTON, Words(10, -3),
         "SendMouseClickEvent(10,-3," +
             std::to_string(EVENTFLAG_LEFT_MOUSE_BUTTON | EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_CAPS_LOCK_ON) +
             ",0,0,1)"},
        {WM_KEYUP, VK_NUMLOCK, KeyParam(0x45, true, true),
         Key(2, EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_IS_KEY_PAD, VK_NUMLOCK,
             KeyParam(0x45, true, true))},
        {WM_KEYDOWN, VK_NUMLOCK, KeyParam(0x45, true),
         Key(0, EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_IS_KEY_PAD, VK_NUMLOCK, KeyParam(0x45, true))},
        {WM_KEYUP, VK_NUMLOCK, KeyParam(0x45, true, true),
         Key(2, EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_IS_KEY_PAD, VK_NUMLOCK, KeyParam(0x45, true, true))},
        {WM_KEYDOWN, VK_CAPITAL, KeyParam(0x3a), Key(0, 0, VK_CAPITAL, KeyParam(0x3a))},
        {WM_KEYUP, VK_CAPITAL, KeyParam(0x3a, false, true),
         Key(2, 0, VK_CAPITAL, KeyParam(0x3a, false, true))},
        {WM_LBUTTONUP, 0, Words(12, 5), "SendMouseClickEvent(12,5,0,0,1,1)"},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, Words(1, 2),
         "SendMouseClickEvent(1,2," + std::to_string(EVENTFLAG_RIGHT_MOUSE_BUTTON | EVENTFLAG_CONTROL_DOWN) +
             ",2,0,1)"},
        {WM_RBUTTONUP, MK_CONTROL, Words(1, 2), "SendMouseClickEvent(1,2,4,2,1,1)"},
        {WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, Words(1, 2),
         "SendMouseClickEvent(1,2," + std::to_string(EVENTFLAG_MIDDLE_MOUSE_BUTTON | EVENTFLAG_SHIFT_DOWN) +
             ",1,0,1)"},
        {WM_MBUTTONUP, 0, Words(1, 2), "SendMouseClickEvent(1,2,0,1,1,1)"},
        // The second press of a double click, for a window of a class with CS_DBLCLKS.
        {WM_LBUTTONDBLCLK, MK_LBUTTON, Words(12, 5),
         "SendMouseClickEvent(12,5," + std::to_string(EVENTFLAG_LEFT_MOUSE_BUTTON) + ",0,0,2)"},
        {WM_LBUTTONUP, 0, Words(12, 5), "SendMouseClickEvent(12,5,0,0,1,1)"},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, Words(1, 2),
         "SendMouseClickEvent(1,2," + std::to_string(EVENTFLAG_RIGHT_MOUSE_BUTTON) + ",2,0,2)"},
        {WM_RBUTTONUP, 0, Words(1, 2), "SendMouseClickEvent(1,2,0,2,1,1)"},
        {WM_MBUTTONDBLCLK, MK_MBUTTON, Words(1, 2),
         "SendMouseClickEvent(1,2," + std::to_string(EVENTFLAG_MIDDLE_MOUSE_BUTTON) + ",1,0,2)"},
        {WM_MBUTTONUP, 0, Words(1, 2), "SendMouseClickEvent(1,2,0,1,1,1)"},
        {WM_MOUSEMOVE, MK_LBUTTON, Words(30, 40), "SendMouseMoveEvent(30,40,16,0)"},
        // A leave carries no position: the last cursor position, in the window's coordinates, stands in.
        {WM_MOUSELEAVE, 0, Words(999, 999), "SendMouseMoveEvent(30,40,0,1)"},
        {WM_KEYDOWN, 0x1ff, KeyParam(0x1e), Key(0, 0, 0x1ff, KeyParam(0x1e))},
        {WM_KEYUP, 'Z', KeyParam(0x2c, false, true), Key(2, 0, 'Z', KeyParam(0x2c, false, true))},
    };
    // Counts the input calls there should be so far. A row with an empty expected text adds none,
    // so the size check also catches a call that should not have happened.
    std::size_t expectedCalls = 0;
    for (const Step& step : steps) {
        // WM_KEYDOWN through WM_SYSCHAR are the consecutive key and character message codes. Every
        // other message goes the mouse path.
        if (step.message >= WM_KEYDOWN && step.message <= WM_SYSCHAR)
            client->SendKeyEvent(window, step.message, step.first, step.second);
        else
            client->SendMouseEvent(window, step.message, step.first, step.second);
        // A loop pass runs before the calls are read, so any work the send queued has reached the
        // engine.
        Pump();
        const std::vector<std::string> calls = InputCalls(window);
        if (!step.expected.empty())
            ++expectedCalls;
        // ASSERT stops at the first row that goes wrong, because every later row depends on the
        // key state this row leaves.
        ASSERT_EQ(calls.size(), expectedCalls) << "after message " << step.message << " " << step.first;
        if (!step.expected.empty()) {
            EXPECT_EQ(calls.back(), step.expected) << "message " << step.message << " " << step.first;
        }
    }
    EXPECT_GE(GetKeyState(VK_SHIFT), 0); // up (every fresh press flips a key's toggle bit, as on Windows)
    // Caps Lock and Num Lock were each pressed twice, so both toggle bits are back to off and
    // neither key is held.
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK), 0);
}

TEST_F(BrowserInputTest, InputForWindowsWithoutABrowserIsDropped) {
    const WindowHandle window = CreateBrowser().hwnd;
    // Handle 0 and a handle that belongs to no browser are both tried with every kind of input.
    for (const WindowHandle other : {WindowHandle{0}, WindowHandle{0x4242}}) {
        client->SendKeyEvent(other, WM_KEYDOWN, 'A', KeyParam(0x1e));
        client->SendMouseEvent(other, WM_LBUTTONDOWN, MK_LBUTTON, Words(1, 1));
        client->ImeSetComposition(other, CefString("x"), {}, {-1, -1}, {1, 1});
        client->ImeCommitText(other, CefString("x"), {-1, -1}, 0);
        client->ImeFinishComposition(other, true);
        client->ImeCancelComposition(other);
    }
    // The real window gets a button-up, which shows that its own input still flows.
    client->SendMouseEvent(window, WM_LBUTTONUP, 0, Words(1, 1));
    Pump();
    // The button-up is the only input call, so nothing sent to the other handles reached this
    // browser.
    EXPECT_EQ(InputCalls(window), std::vector<std::string>{"SendMouseClickEvent(1,1,0,0,1,1)"});
    // The dropped button-downs did not leave the mouse captured by the browser's window.
    EXPECT_NE(GetCapture(), window);
    // Dropped input does not reach the host as an event either.
    EXPECT_TRUE(NoEventPending());
}

// The four IME operations reach the engine with every value, in order with the key events around them; the
// range the engine reports goes to the host as event 18.
TEST_F(BrowserInputTest, ImeOperationsReachTheEngineAndRangeChangesTheHost) {
    const WindowHandle window = CreateBrowser().hwnd;
    // UTF-16 text with two underline entries. The expected call shows the text in UTF-8 and the
    // colour 0xff000000 as 4278190080.
    client->ImeSetComposition(window, CefString(std::u16string(u"\ud55c")),
                              {{{0, 1}, 0xff000000, 0, 1, 0}, {{1, 1}, 7, 8, 0, 0}}, {-1, -1}, {1, 1});
    // A key-up placed between IME calls checks that key and IME calls reach the engine in the
    // order they were sent.
    client->SendKeyEvent(window, WM_KEYUP, VK_PROCESSKEY, KeyParam(0x1e, false, true));
    // An empty composition with replacement range 2-3 and selection 0-0 is still passed on.
    client->ImeSetComposition(window, CefString(), {}, {2, 3}, {0, 0});
    // The commit's replacement range 0-2 and its relative cursor -1 arrive unchanged.
    client->ImeCommitText(window, CefString(std::u16string(u"\ud55c\uae00")), {0, 2}, -1);
    // The finish flag true appears in the engine's record as ImeFinishComposingText(1).
    client->ImeFinishComposition(window, true);
    client->ImeCancelComposition(window);
    Pump();
    EXPECT_EQ(InputCalls(window),
              (std::vector<std::string>{
                  "ImeSetComposition(\xed\x95\x9c,[0-1,4278190080,0,1,0][1-1,7,8,0,0],-1--1,1-1)",
                  Key(2, 0, VK_PROCESSKEY, KeyParam(0x1e, false, true)), "ImeSetComposition(,,2-3,0-0)",
                  "ImeCommitText(\xed\x95\x9c\xea\xb8\x80,0-2,-1)", "ImeFinishComposingText(1)",
                  "ImeCancelComposition"}));
    // The first range change comes from the one-character composition: selection 0-1 and a single
    // 10 by 20 box at the test browser's composition origin.
    const auto first = Next<Sdk::ImeCompositionRangeChangedEvent>();
    EXPECT_EQ(first.hwnd, window);
    EXPECT_EQ(first.selectedRange, (Pelto::Range{0, 1}));
    EXPECT_EQ(first.characterBounds, (std::vector<Pelto::Rect>{{TestBrowser::CompositionOrigin,
                                                                TestBrowser::CompositionOrigin, 10, 20}}));
    // An empty composition is reported too, with no boxes.
    const auto second = Next<Sdk::ImeCompositionRangeChangedEvent>();
    EXPECT_EQ(second.selectedRange, (Pelto::Range{0, 0}));
    EXPECT_TRUE(second.characterBounds.empty());
}

} // namespace
} // namespace Vantrel::Testing
