// The window table and message queues: what a window procedure sees and in which order.
#include "platform/Window.h"
#include "platform/WinApiConstants.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Vantrel::Platform {
namespace {

// Every message any test window receives, in order, from any thread.
std::mutex receivedLock;
// Written by windows on any thread, so every access goes through receivedLock. Taken empties it.
std::vector<Message> received;
// What the procedure answers to WM_CREATE; -1 refuses the creation.
LResult createResult = 0;

// The test class's only procedure. It records each message, answers WM_CREATE with createResult
// and hands everything else to DefWindowProc.
LResult RecordingProcedure(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                           std::int64_t lParam) {
    {
        // The lock is released before DefWindowProc runs. DefWindowProc may send messages that
        // come back here, and taking the non-recursive mutex again would deadlock.
        std::lock_guard guard(receivedLock);
        received.push_back({window, message, wParam, lParam});
    }
    if (message == WM_DESTROY) {
        EXPECT_TRUE(IsWindow(window)) << "a window is still valid while it receives WM_DESTROY";
    }
    return message == WM_CREATE ? createResult : DefWindowProc(window, message, wParam, lParam);
}

constexpr const char* className = "PeltoTestWindowClass";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration is process-wide and outlives each test. Only the first SetUp registers, and
        // the later calls return false, which is ignored.
        RegisterWindowClass(
            {className, CS_HREDRAW | CS_VREDRAW, RecordingProcedure}); // false after the first test
        // Reset because one test sets it to -1.
        createResult = 0;
        // Discards anything recorded earlier, including messages sent by the previous test's
        // TearDown.
        Taken();
    }
    void TearDown() override {
        // Focus, activation and capture are cleared so the next test starts with none. The change
        // messages this sends are dropped by the next SetUp's Taken.
        SetFocus(0);
        SetActiveWindow(0);
        ReleaseCapture();
        for (WindowHandle window : made) {
            // Windows a test already destroyed just make this call return false.
            DestroyWindow(window);
        }
        Message drained;
        // Posted messages left in this thread's queue would otherwise show up in the next test's
        // PeekMessage.
        while (PeekMessage(drained)) {
        }
    }

    // The defaults place the window at 200,200 with size 640x480, which gives the rectangle
    // 200,200,840,680 that several tests expect.
    WindowHandle Make(int x = 200, int y = 200, int width = 640, int height = 480,
                      std::uint32_t style = WS_POPUP) {
        const WindowHandle window = CreateWindow(className, style, x, y, width, height);
        made.push_back(window);
        return window;
    }

    // The messages received since the last call, as (window, message, wParam, lParam).
    static std::vector<Message> Taken() {
        std::lock_guard guard(receivedLock);
        // Returns the contents and leaves the vector empty in one locked step.
        return std::exchange(received, {});
    }

    std::vector<WindowHandle> made;
};

MATCHER_P4(IsMessage, window, message, wParam, lParam, "") {
    // The expected values are cast to the Message field types, so plain integer literals and
    // handles compare equal.
    return arg.window == window && arg.message == message &&
           arg.wParam == static_cast<std::uint64_t>(wParam) &&
           arg.lParam == static_cast<std::int64_t>(lParam);
}

// Packs two values into lParam form, the low word first and the high word second, each cut to 16
// bits. Words(640, 480) = 0x1E00280, and Words(-5, 3) = 0x3FFFB.
std::int64_t Words(int low, int high) {
    return static_cast<std::int64_t>((static_cast<std::uint32_t>(high) & 0xffff) << 16 |
                                     (static_cast<std::uint32_t>(low) & 0xffff));
}

TEST_F(WindowTest, CreationSendsCreateSizeAndMoveBeforeReturning) {
    const WindowHandle window = Make(200, 200, 640, 480);
    ASSERT_NE(window, 0u);
    // CreateWindow sends WM_CREATE, then WM_SIZE with the width and height, then WM_MOVE with x
    // and y, all before it returns the handle.
    EXPECT_THAT(Taken(), ::testing::ElementsAre(IsMessage(window, WM_CREATE, 0, 0),
                                                IsMessage(window, WM_SIZE, SIZE_RESTORED, Words(640, 480)),
                                                IsMessage(window, WM_MOVE, 0, Words(200, 200))));
    Rect rect;
    ASSERT_TRUE(GetWindowRect(window, rect));
    // Right and bottom are origin plus size: 200 + 640 = 840 and 200 + 480 = 680.
    EXPECT_EQ(rect.left, 200);
    EXPECT_EQ(rect.top, 200);
    EXPECT_EQ(rect.right, 840);
    EXPECT_EQ(rect.bottom, 680);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window)); // a plain popup stays hidden
    EXPECT_EQ(GetWindowLongPtr(window, GWL_STYLE), WS_POPUP);

    const WindowHandle second = Make();
    EXPECT_NE(second, window);
    // Real handles never equal the sentinel values that SetWindowPos takes as insertAfter.
    for (WindowHandle special : {HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST}) {
        EXPECT_NE(window, special);
        EXPECT_NE(second, special);
    }
}

TEST_F(WindowTest, CreationFailsForUnknownClassOrRefusingProcedure) {
    // A name can be registered only once, and a class needs a procedure.
    EXPECT_FALSE(RegisterWindowClass({className, 0, RecordingProcedure}));
    EXPECT_FALSE(RegisterWindowClass({"NoProcedure", 0, nullptr}));

    // errno is cleared first so that ENOENT can only come from this call.
    errno = 0;
    EXPECT_EQ(CreateWindow("NoSuchClass", WS_POPUP, 0, 0, 10, 10), 0u);
    EXPECT_EQ(errno, ENOENT);

    // When the procedure answers WM_CREATE with -1, CreateWindow returns 0. The half-made window
    // still gets WM_DESTROY, and its handle is invalid afterwards.
    createResult = -1;
    EXPECT_EQ(CreateWindow(className, WS_POPUP, 0, 0, 10, 10), 0u);
    const std::vector<Message> messages = Taken();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_CREATE);
    EXPECT_EQ(messages[1].message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(messages[0].window));
}

TEST_F(WindowTest, DestroyReleasesFocusThenSendsDestroyAndInvalidatesTheHandle) {
    const WindowHandle window = Make();
    SetCapture(window);
    SetFocus(window);
    Taken();

    // Destroying a window takes away capture, then focus, then activation, telling the window
    // about each, and only then sends WM_DESTROY.
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_THAT(Taken(), ::testing::ElementsAre(IsMessage(window, WM_CAPTURECHANGED, 0, 0),
                                                IsMessage(window, WM_KILLFOCUS, 0, 0),
                                                IsMessage(window, WM_ACTIVATE, WA_INACTIVE, 0),
                                                IsMessage(window, WM_DESTROY, 0, 0)));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetFocus(), 0u);
    EXPECT_EQ(GetActiveWindow(), 0u);
    EXPECT_EQ(GetCapture(), 0u);

    // After destruction every call on the handle fails or returns 0, and nothing reaches the
    // procedure.
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(SendMessage(window, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
    Rect rect;
    EXPECT_FALSE(GetWindowRect(window, rect));
    EXPECT_TRUE(Taken().empty());
}

TEST_F(WindowTest, FocusMovesWithKillFocusThenSetFocusAndActivates) {
    const WindowHandle a = Make();
    const WindowHandle b = Make();
    Taken();

    // SetFocus returns the previously focused window, here none. Focusing an inactive window
    // activates it first, so WM_ACTIVATE comes before WM_SETFOCUS.
    EXPECT_EQ(SetFocus(a), 0u);
    EXPECT_THAT(Taken(), ::testing::ElementsAre(IsMessage(a, WM_ACTIVATE, WA_ACTIVE, 0),
                                                IsMessage(a, WM_SETFOCUS, 0, 0)));

    // Both steps name the other window. The deactivation of a and the activation of b carry it in
    // lParam, and WM_KILLFOCUS and WM_SETFOCUS carry it in wParam.
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_THAT(Taken(),
                ::testing::ElementsAre(IsMessage(a, WM_ACTIVATE, WA_INACTIVE, b),
                                       IsMessage(b, WM_ACTIVATE, WA_ACTIVE, a),
                                       IsMessage(a, WM_KILLFOCUS, b, 0), IsMessage(b, WM_SETFOCUS, a, 0)));
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(GetActiveWindow(), b);

    EXPECT_EQ(SetFocus(b), b); // already focused: nothing is sent
    EXPECT_TRUE(Taken().empty());

    // Clearing focus sends only WM_KILLFOCUS, with 0 as the new holder.
    EXPECT_EQ(SetFocus(0), b);
    EXPECT_THAT(Taken(), ::testing::ElementsAre(IsMessage(b, WM_KILLFOCUS, 0, 0)));
    EXPECT_EQ(GetActiveWindow(), b); // losing focus does not deactivate
}

TEST_F(WindowTest, CaptureChangesAreReportedToTheWindowLosingIt) {
    const WindowHandle a = Make();
    const WindowHandle b = Make();
    Taken();

    // SetCapture returns the previous holder. Only the window losing capture is told, with the new
    // holder in lParam (0 on release), and gaining it sends nothing.
    EXPECT_EQ(SetCapture(a), 0u);
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(GetCapture(), b);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_THAT(Taken(), ::testing::ElementsAre(IsMessage(a, WM_CAPTURECHANGED, 0, b),
                                                IsMessage(b, WM_CAPTURECHANGED, 0, 0)));
}

// One row: the arguments to SetWindowPos, the resulting rectangle and the message ids expected in
// order.
struct PositionCase {
    const char* what;
    WindowHandle insertAfter;
    int x, y, width, height;
    std::uint32_t flags;
    Rect expectedRect;
    std::vector<std::uint32_t> expectedMessages;
};

TEST_F(WindowTest, SetWindowPosMovesSizesAndReordersAsTheFlagsSay) {
    // SWP_NOMOVE ignores x and y, SWP_NOSIZE ignores width and height, and SWP_NOZORDER ignores
    // insertAfter. "resize only" gives 200 + 800 = 1000 and 200 + 600 = 800. A negative size
    // becomes zero, and moving to the same place sends nothing.
    const PositionCase cases[] = {
        {"resize only",
         HWND_TOP,
         5,
         5,
         800,
         600,
         SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER,
         {200, 200, 1000, 800},
         {WM_SIZE}},
        {"move only", HWND_TOP, 10, 20, 1, 1, SWP_NOSIZE | SWP_NOZORDER, {10, 20, 650, 500}, {WM_MOVE}},
        {"both", HWND_TOP, 0, 0, 100, 50, SWP_NOZORDER, {0, 0, 100, 50}, {WM_SIZE, WM_MOVE}},
        {"same place", HWND_TOP, 200, 200, 640, 480, SWP_NOZORDER, {200, 200, 840, 680}, {}},
        {"negative size", HWND_TOP, 0, 0, -5, -5, SWP_NOMOVE | SWP_NOZORDER, {200, 200, 200, 200}, {WM_SIZE}},
        {"topmost, hidden", HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE, {200, 200, 840, 680}, {}},
    };
    for (const PositionCase& c : cases) {
        // A fresh window at the same place for each row keeps the rows independent.
        const WindowHandle window = Make(200, 200, 640, 480);
        Taken();
        EXPECT_TRUE(SetWindowPos(window, c.insertAfter, c.x, c.y, c.width, c.height, c.flags)) << c.what;
        Rect rect;
        ASSERT_TRUE(GetWindowRect(window, rect));
        EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}),
                  std::vector<int>(
                      {c.expectedRect.left, c.expectedRect.top, c.expectedRect.right, c.expectedRect.bottom}))
            << c.what;
        std::vector<std::uint32_t> messages;
        for (const Message& m : Taken()) {
            messages.push_back(m.message);
        }
        EXPECT_EQ(messages, c.expectedMessages) << c.what; // no activation of a hidden window
    }
    // The last row's window, placed with HWND_TOPMOST, now has WS_EX_TOPMOST in its extended
    // style.
    EXPECT_EQ(GetWindowLongPtr(made.back(), GWL_EXSTYLE), WS_EX_TOPMOST);
}

TEST_F(WindowTest, ShowingWithSetWindowPosActivatesAndLeavesTheTopmostBand) {
    const WindowHandle dialog = Make();
    // SWP_NOACTIVATE puts the window in the topmost band without activating it.
    ASSERT_TRUE(SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    Taken();

    // HWND_NOTOPMOST clears WS_EX_TOPMOST, and SWP_SHOWWINDOW shows and activates the window. The
    // only message is WM_ACTIVATE, whose lParam is 0 because TearDown left no active window.
    ASSERT_TRUE(SetWindowPos(dialog, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(GetWindowLongPtr(dialog, GWL_EXSTYLE), 0);
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_THAT(Taken(), ::testing::ElementsAre(IsMessage(dialog, WM_ACTIVATE, WA_ACTIVE, 0)));

    ASSERT_TRUE(SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_HIDEWINDOW));
    EXPECT_FALSE(IsWindowVisible(dialog));
}

TEST_F(WindowTest, UserDataSlotKeepsItsValueAndReturnsThePreviousOne) {
    const WindowHandle window = Make();
    EXPECT_EQ(GetWindowLongPtr(window, GWLP_USERDATA), 0);
    // SetWindowLongPtr returns the old value. The slot starts at 0 and keeps the full 64-bit
    // value, negative values included.
    EXPECT_EQ(SetWindowLongPtr(window, GWLP_USERDATA, 0x0123456789abcdef), 0);
    EXPECT_EQ(SetWindowLongPtr(window, GWLP_USERDATA, -7), 0x0123456789abcdef);
    EXPECT_EQ(GetWindowLongPtr(window, GWLP_USERDATA), -7);

    errno = 0;
    // An unknown index returns 0 and sets EINVAL, and a handle that names no window reads 0.
    EXPECT_EQ(SetWindowLongPtr(window, 0, 5), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(GetWindowLongPtr(0x7777, GWLP_USERDATA), 0);
}

TEST_F(WindowTest, QuitComesAfterEveryPostedMessage) {
    const WindowHandle window = Make();
    Taken();
    // WM_QUIT does not take a place in the queue. It is delivered only after every posted message,
    // even ones posted after it, and it carries the exit code 3 in wParam.
    ASSERT_TRUE(PostMessage(window, WM_USER, 1, 0));
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessage(window, WM_USER, 2, 0));
    ASSERT_TRUE(PostMessage(0, WM_USER, 3, 0)); // a thread message

    std::vector<Message> order;
    Message message;
    while (PeekMessage(message)) {
        order.push_back(message);
        // Window messages go to their procedure, while a thread message (window 0) and WM_QUIT
        // reach none.
        DispatchMessage(message);
    }
    EXPECT_THAT(order,
                ::testing::ElementsAre(IsMessage(window, WM_USER, 1, 0), IsMessage(window, WM_USER, 2, 0),
                                       IsMessage(0u, WM_USER, 3, 0), IsMessage(0u, WM_QUIT, 3, 0)));
    // Only the window messages reach the procedure, and nothing was dispatched while posting.
    EXPECT_THAT(Taken(),
                ::testing::ElementsAre(IsMessage(window, WM_USER, 1, 0), IsMessage(window, WM_USER, 2, 0)));

    ASSERT_TRUE(PostMessage(window, WM_USER, 4, 0));
    ASSERT_TRUE(PeekMessage(message));
    // The message was taken from the queue before its window was destroyed, so dispatching it
    // finds no procedure.
    ASSERT_TRUE(DestroyWindow(window));
    Taken();
    EXPECT_EQ(DispatchMessage(message), 0); // its window is gone
    EXPECT_TRUE(Taken().empty());
}

// Windows belong to their creating thread. Other threads may check them and post to them, but
// moving fails and destroying sets EPERM. errno is per thread, so it is cleared and read inside
// the poster.
TEST_F(WindowTest, OtherThreadsMayPostAndLookButNotChangeAnotherThreadsWindow) {
    const WindowHandle window = Make();
    Taken();
    constexpr std::uint64_t Posts = 1000;
    bool sawWindow = false;
    int destroyError = 0;
    bool moved = true;
    std::thread poster([&] {
        sawWindow = IsWindow(window);
        for (std::uint64_t i = 0; i < Posts; ++i) {
            PostMessage(window, WM_USER, i, 0);
        }
        moved = SetWindowPos(window, HWND_TOP, 0, 0, 1, 1, SWP_NOZORDER);
        errno = 0;
        DestroyWindow(window);
        destroyError = errno;
    });

    std::uint64_t next = 0;
    Message message;
    // This thread takes the posts while the poster is still running, spinning on PeekMessage until
    // all 1000 have arrived in order.
    while (next < Posts) {
        if (PeekMessage(message)) {
            ASSERT_EQ(message.wParam, next); // arrival order is kept
            ++next;
        }
    }
    // join makes the poster's writes to the three results visible here.
    poster.join();
    EXPECT_TRUE(sawWindow);
    EXPECT_FALSE(moved);
    EXPECT_EQ(destroyError, EPERM);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowTest, ThreadWindowsListsTheCallersOwnWindowsOnly) {
    // ThreadWindows lists the calling thread's live windows in creation order. before holds any
    // windows left from earlier tests.
    const std::vector<WindowHandle> before = ThreadWindows();
    const WindowHandle first = Make();
    const WindowHandle second = Make();
    // The other thread sees only its own window, not first or second.
    std::thread([] {
        const WindowHandle own = CreateWindow(className, WS_POPUP, 0, 0, 10, 10);
        EXPECT_EQ(ThreadWindows(), std::vector<WindowHandle>{own});
        DestroyWindow(own);
    }).join();
    std::vector<WindowHandle> expected = before;
    expected.insert(expected.end(), {first, second});
    EXPECT_EQ(ThreadWindows(), expected);
    DestroyWindow(first);
    expected.erase(std::find(expected.begin(), expected.end(), first));
    EXPECT_EQ(ThreadWindows(), expected);
}

TEST_F(WindowTest, WindowsOfAThreadThatEndsAreForgotten) {
    WindowHandle window = 0;
    // The creating thread ends right after CreateWindow, which takes its windows with it.
    std::thread([&] { window = CreateWindow(className, WS_POPUP, 0, 0, 10, 10); }).join();
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
}

// Key-state helpers: the state is process-wide, so every test releases what it pressed.
Message Key(std::uint32_t message, int virtualKey, std::uint32_t highWord = 0) {
    // Builds a key message the way the input state reads it. The virtual key goes in wParam, and
    // highWord, carrying flags such as KF_EXTENDED or KF_REPEAT, goes in the high 16 bits of
    // lParam.
    return {0, message, static_cast<std::uint64_t>(virtualKey), static_cast<std::int64_t>(highWord) << 16};
}

// The high bit, which makes the value negative, means down.
bool Down(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}
// Bit 0 holds the toggle state.
bool Toggled(int virtualKey) {
    return (GetKeyState(virtualKey) & 1) != 0;
}

TEST_F(WindowTest, KeyStateTracksSidesOfModifiersAndToggles) {
    // A generic VK_CONTROL with KF_EXTENDED counts as the right key and without it as the left.
    // VK_CONTROL stays down while either side is down.
    UpdateInputState(Key(WM_KEYDOWN, VK_CONTROL, KF_EXTENDED | 0x1d));
    EXPECT_TRUE(Down(VK_CONTROL));
    EXPECT_TRUE(Down(VK_RCONTROL));
    EXPECT_FALSE(Down(VK_LCONTROL));
    UpdateInputState(Key(WM_KEYDOWN, VK_CONTROL, 0x1d));
    UpdateInputState(Key(WM_KEYUP, VK_CONTROL, KF_EXTENDED | 0x1d));
    EXPECT_TRUE(Down(VK_CONTROL)) << "the left key is still down";
    UpdateInputState(Key(WM_KEYUP, VK_CONTROL, 0x1d));
    EXPECT_FALSE(Down(VK_CONTROL));

    // WM_SYSKEY* messages update the state like WM_KEY*. The side of Shift follows the value in
    // the high word, with no KF_EXTENDED needed.
    UpdateInputState(Key(WM_SYSKEYDOWN, VK_SHIFT, 0x36));
    EXPECT_TRUE(Down(VK_RSHIFT));
    EXPECT_FALSE(Down(VK_LSHIFT));
    UpdateInputState(Key(WM_SYSKEYUP, VK_SHIFT, 0x36));
    EXPECT_FALSE(Down(VK_SHIFT));

    // Checked against the current Caps Lock toggle, because the state is process-wide. Only a
    // key-down that is not a repeat flips it.
    const bool capsBefore = Toggled(VK_CAPITAL);
    UpdateInputState(Key(WM_KEYDOWN, VK_CAPITAL));
    UpdateInputState(Key(WM_KEYDOWN, VK_CAPITAL, KF_REPEAT)); // auto-repeat does not toggle again
    UpdateInputState(Key(WM_KEYUP, VK_CAPITAL));
    EXPECT_NE(Toggled(VK_CAPITAL), capsBefore);
    UpdateInputState(Key(WM_KEYDOWN, VK_CAPITAL));
    UpdateInputState(Key(WM_KEYUP, VK_CAPITAL));
    EXPECT_EQ(Toggled(VK_CAPITAL), capsBefore);

    // -1 and 256, just outside the key range 0..255, read as 0.
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(256), 0);
}

TEST_F(WindowTest, TranslateTurnsKeyPressesIntoCharacters) {
    const WindowHandle window = Make();
    Message message;
    const auto translated = [&](std::uint32_t keyMessage, int virtualKey) -> Message {
        // TranslateMessage posts the character instead of returning it, so each translation is
        // followed by PeekMessage. The character keeps the key message's lParam.
        EXPECT_TRUE(TranslateMessage({window, keyMessage, static_cast<std::uint64_t>(virtualKey), 0x1e0001}));
        Message character;
        EXPECT_TRUE(PeekMessage(character));
        return character;
    };
    EXPECT_THAT(translated(WM_KEYDOWN, 'A'), IsMessage(window, WM_CHAR, 'a', 0x1e0001));
    EXPECT_THAT(translated(WM_SYSKEYDOWN, '1'), IsMessage(window, WM_SYSCHAR, '1', 0x1e0001));
    UpdateInputState(Key(WM_KEYDOWN, VK_SHIFT, 0x2a));
    // The shift state set by UpdateInputState gives the upper-case letter and the shifted digit.
    EXPECT_EQ(translated(WM_KEYDOWN, 'A').wParam, 'A');
    EXPECT_EQ(translated(WM_KEYDOWN, '1').wParam, '!');
    UpdateInputState(Key(WM_KEYUP, VK_SHIFT, 0x2a));
    EXPECT_EQ(translated(WM_KEYDOWN, VK_RETURN).wParam, '\r');

    // Keys with no character, and key-up messages, translate to nothing and post nothing.
    EXPECT_FALSE(TranslateMessage({window, WM_KEYDOWN, VK_LEFT, 0}));
    EXPECT_FALSE(TranslateMessage({window, WM_KEYUP, 'A', 0}));
    EXPECT_FALSE(PeekMessage(message));
}

TEST_F(WindowTest, CursorFollowsMouseMessagesInScreenCoordinates) {
    const WindowHandle window = Make(200, 200, 640, 480);
    // Mouse positions arrive in client coordinates, and the cursor is kept in screen coordinates
    // by adding the window's origin: 10,20 in a window at 200,200 gives 210,220.
    UpdateInputState({window, WM_MOUSEMOVE, MK_LBUTTON, Words(10, 20)});
    Point point;
    ASSERT_TRUE(GetCursorPos(point));
    EXPECT_EQ(point.x, 210);
    EXPECT_EQ(point.y, 220);
    ASSERT_TRUE(ScreenToClient(window, point));
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 20);

    // Negative words are sign-extended, so Words(-5, 3) gives 195,203.
    UpdateInputState({window, WM_LBUTTONDOWN, MK_LBUTTON, Words(-5, 3)}); // left of the window
    EXPECT_TRUE(Down(VK_LBUTTON));
    GetCursorPos(point);
    EXPECT_EQ(point.x, 195);
    EXPECT_EQ(point.y, 203);
    UpdateInputState({window, WM_LBUTTONUP, 0, Words(-5, 3)});
    EXPECT_FALSE(Down(VK_LBUTTON));

    // The host gives the wheel's position in the view's coordinates, as every other mouse message's.
    UpdateInputState({window, WM_MOUSEWHEEL, 120u << 16, Words(300, 400)});
    GetCursorPos(point);
    // 300,400 plus the origin 200,200 gives 500,600.
    EXPECT_EQ(point.x, 500);
    EXPECT_EQ(point.y, 600);

    UpdateInputState({window, WM_MOUSELEAVE, 0, 0}); // carries no position
    GetCursorPos(point);
    EXPECT_EQ(point.x, 500);
    // A handle that names no window cannot convert a point.
    EXPECT_FALSE(ScreenToClient(0x7777, point));
}

} // namespace
} // namespace Vantrel::Platform
