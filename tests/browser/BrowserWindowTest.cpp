// The hidden browser windows and their window procedure.
#include "BrowserFixture.h"

#include "platform/WinApiConstants.h"

namespace Vantrel::Testing {
namespace {

using BrowserWindowTest = BrowserFixture;
using namespace Platform;

// The test expects the window's top-left corner at (200, 200), so a 320 by 200 request gives right
// 520 and bottom 400; the size is checked as differences.
TEST_F(BrowserWindowTest, WindowIsAHiddenPopupOfTheAskedSize) {
    const WindowHandle window = BrowserClient::MakeWindow(320, 200);
    ASSERT_NE(window, 0u);
    Rect rect;
    ASSERT_TRUE(GetWindowRect(window, rect));
    EXPECT_EQ(rect.left, 200);
    EXPECT_EQ(rect.top, 200);
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 200);
    // Messages for a window without a browser get the default processing.
    EXPECT_EQ(SendMessage(window, WM_SETFOCUS, 0, 0), DefWindowProc(window, WM_SETFOCUS, 0, 0));
    EXPECT_TRUE(DestroyWindow(window));
}

// Focus messages do not reach the browser while SendMessage runs. They queue for the UI thread, so
// Calls() stays empty until Pump, which then delivers them in order: WM_SETFOCUS as SetFocus(1)
// and WM_KILLFOCUS as SetFocus(0).
TEST_F(BrowserWindowTest, FocusChangesReachTheBrowserThroughTheUiThread) {
    const auto created = CreateBrowser();
    SendMessage(created.hwnd, WM_SETFOCUS, 0, 0);
    SendMessage(created.hwnd, WM_KILLFOCUS, 0, 0);
    auto browser = TestEngine::Current()->BrowserForWindow(created.hwnd);
    EXPECT_TRUE(browser->Calls().empty());
    Pump();
    EXPECT_EQ(browser->Calls(), (std::vector<std::string>{"SetFocus(1)", "SetFocus(0)"}));
}

// Unlike focus, the close reaches the browser inside DestroyWindow itself, before any pump. The
// OnBeforeClose event for the same hwnd appears only after Pump.
TEST_F(BrowserWindowTest, DestroyedWindowClosesItsBrowserAtOnce) {
    const auto created = CreateBrowser();
    auto browser = TestEngine::Current()->BrowserForWindow(created.hwnd);
    DestroyWindow(created.hwnd);
    EXPECT_EQ(browser->Calls(), std::vector<std::string>{"CloseBrowser(0)"});
    Pump();
    EXPECT_EQ(Next<Pelto::OnBeforeCloseEventData>().hwnd, created.hwnd);
}

TEST_F(BrowserWindowTest, IdleModalDialogIsReportedOncePerActivation) {
    const auto created = CreateBrowser();
    const WindowHandle dialog = BrowserClient::MakeWindow(100, 80);
    const WindowHandle other = BrowserClient::MakeWindow(10, 10);
    SetActiveWindow(dialog);

    // Two idle messages for the same dialog while it stays active produce one modal-dialog event;
    // NoEventPending shows the second one was swallowed.
    SendMessage(created.hwnd, WM_ENTERIDLE, MSGF_DIALOGBOX, static_cast<std::int64_t>(dialog));
    SendMessage(created.hwnd, WM_ENTERIDLE, MSGF_DIALOGBOX, static_cast<std::int64_t>(dialog));
    const auto modal = Next<Pelto::OnModalDialogEventData>();
    EXPECT_EQ(modal.hwnd, created.hwnd);
    EXPECT_EQ(modal.dialogHwnd, dialog);
    EXPECT_TRUE(NoEventPending());

    SetActiveWindow(other); // the dialog lost activation in between
    // Activating another window in between makes the next idle message for the same dialog report
    // it again.
    SendMessage(created.hwnd, WM_ENTERIDLE, MSGF_DIALOGBOX, static_cast<std::int64_t>(dialog));
    EXPECT_EQ(Next<Pelto::OnModalDialogEventData>().dialogHwnd, dialog);

    // An idle message with MSGF_MENU is not treated as a dialog and produces no event, even though
    // it carries a window handle.
    SendMessage(created.hwnd, WM_ENTERIDLE, MSGF_MENU, static_cast<std::int64_t>(other));
    EXPECT_TRUE(NoEventPending());
}

} // namespace
} // namespace Vantrel::Testing
