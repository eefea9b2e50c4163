// Dialogs, popups, new tabs, cursors, context menus, cookies and mute as the host sees them.
#include "BrowserFixture.h"

#include "platform/Window.h"

namespace Vantrel::Testing {
namespace {

using BrowserDialogsTest = BrowserFixture;

// Records each Continue call as "success/userInput", so Continue(true, "") becomes "1/". An empty
// list means the dialog was never answered.
class RecordingCallback : public CefJSDialogCallback {
public:
    void Continue(bool success, const CefString& userInput) override {
        answers.push_back(std::to_string(success) + "/" + userInput.ToString());
    }
    std::vector<std::string> answers;
    IMPLEMENT_REFCOUNTING(RecordingCallback);
};

// A menu model whose only behaviour is counting Clear calls; the pre-increment makes Clear return
// true on every call.
class RecordingMenu : public CefMenuModel {
public:
    bool Clear() override { return ++clears > 0; }
    int clears = 0;
    IMPLEMENT_REFCOUNTING(RecordingMenu);
};

// Gives the callback's object address as a 64-bit integer, the value the host's event is expected
// to carry as the dialog's callback id.
std::int64_t IdOf(const CefRefPtr<RecordingCallback>& callback) {
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(callback.get()));
}

// Each type is tried with a fresh callback, so answers recorded for one case cannot leak into the
// next.
TEST_F(BrowserDialogsTest, AlertAndPromptAreReportedAndSuppressedConfirmWaitsForTheHost) {
    const auto created = CreateBrowser();
    CefRefPtr<CefBrowser> browser = FindBrowser(created.hwnd);
    struct Case {
        cef_jsdialog_type_t type;
        bool waits;
    } cases[] = {{JSDIALOGTYPE_ALERT, false}, {JSDIALOGTYPE_CONFIRM, true}, {JSDIALOGTYPE_PROMPT, false}};
    for (const Case& entry : cases) {
        CefRefPtr<RecordingCallback> callback = new RecordingCallback();
        // The flag starts at the value it must end with: true for alert and prompt, false for
        // confirm.
        bool suppress = !entry.waits;
        // Only a confirm returns true, meaning the dialog stays open until the host answers
        // through the callback.
        EXPECT_EQ(
            client->OnJSDialog(browser, "https://example.test/", entry.type, "Sure?", "", callback, suppress),
            entry.waits);
        EXPECT_EQ(suppress, !entry.waits);
        // Each type is reported to the host, whether or not the client holds on to it.
        const auto event = Next<Sdk::JSDialogEvent>();
        EXPECT_EQ(event.hwnd, created.hwnd);
        EXPECT_EQ(event.dialogType, entry.type);
        EXPECT_EQ(event.message, "Sure?");
        EXPECT_EQ(event.callbackId, IdOf(callback));

        // Two answers are sent. A confirm expects only the first, "1/", so an answer uses up the
        // pending entry. Alert and prompt expect no answer at all.
        client->SetJSDialogConfirm(created.hwnd, event.callbackId, true);
        client->SetJSDialogConfirm(created.hwnd, event.callbackId, false);
        EXPECT_EQ(callback->answers,
                  entry.waits ? std::vector<std::string>{"1/"} : std::vector<std::string>{})
            << entry.type;
    }
}

// The answer has to match both the window and the id; a match on only one of them is ignored.
TEST_F(BrowserDialogsTest, AnswersForUnknownWindowsOrIdsAreIgnored) {
    const auto created = CreateBrowser();
    CefRefPtr<RecordingCallback> callback = new RecordingCallback();
    bool suppress = false;
    ASSERT_TRUE(client->OnJSDialog(FindBrowser(created.hwnd), "", JSDIALOGTYPE_CONFIRM, "Go?", "", callback,
                                   suppress));
    const std::int64_t id = Next<Sdk::JSDialogEvent>().callbackId;
    // The right id with the wrong window, and then the right window with the wrong id, must both
    // leave the callback unanswered.
    client->SetJSDialogConfirm(created.hwnd + 1, id, true);
    client->SetJSDialogConfirm(created.hwnd, id + 1, true);
    EXPECT_TRUE(callback->answers.empty());
    client->SetJSDialogConfirm(created.hwnd, id, false);
    EXPECT_EQ(callback->answers, std::vector<std::string>{"0/"});
}

// Closing the browser has to drop the pending confirm without calling it.
TEST_F(BrowserDialogsTest, ABrowserClosedWithAConfirmPendingReleasesItUnanswered) {
    const auto created = CreateBrowser();
    CefRefPtr<RecordingCallback> callback = new RecordingCallback();
    bool suppress = false;
    ASSERT_TRUE(client->OnJSDialog(FindBrowser(created.hwnd), "", JSDIALOGTYPE_CONFIRM, "Stay?", "", callback,
                                   suppress));
    const std::int64_t id = Next<Sdk::JSDialogEvent>().callbackId;
    client->DestroyBrowser(created.hwnd);
    // Three loop passes let the close run through to the before-close event read next.
    Pump(3);
    EXPECT_EQ(Next<Pelto::OnBeforeCloseEventData>().hwnd, created.hwnd);
    // HasOneRef shows that only the test's own pointer still holds the callback, so the client
    // released its reference when the browser closed.
    EXPECT_TRUE(callback->HasOneRef());
    // A late answer for the closed window finds nothing and calls nothing.
    client->SetJSDialogConfirm(created.hwnd, id, true);
    EXPECT_TRUE(callback->answers.empty());
}

TEST_F(BrowserDialogsTest, AHugeMessageArrivesCutBeforeAWholeCharacter) {
    const auto created = CreateBrowser();
    // "x" then two-byte characters: the 4095-byte limit falls in the middle of one.
    const std::string message = "x" + [] {
        std::string text;
        // 524288 two-byte characters after "x" make a message of 1048577 bytes. Bytes 4093 and
        // 4094 hold the 2047th character, so 4095 bytes end on a whole character, while a 4096th
        // byte would be the first half of the next one.
        for (int i = 0; i < 512 * 1024; ++i)
            text += "\xC3\xA4";
        return text;
    }();
    CefRefPtr<RecordingCallback> callback = new RecordingCallback();
    bool suppress = false;
    // An alert returns false even with a very large message.
    EXPECT_FALSE(client->OnJSDialog(FindBrowser(created.hwnd), "", JSDIALOGTYPE_ALERT, message, "", callback,
                                    suppress));
    const auto event = Next<Sdk::JSDialogEvent>();
    EXPECT_EQ(event.message.size(), 4095u);
    EXPECT_EQ(event.message, message.substr(0, 4095));
}

// Popups and new tabs are only reported to the host; the engine never gets a new browser for them.
TEST_F(BrowserDialogsTest, PopupsAndNewTabsAreReportedAndNeverOpened) {
    const auto created = CreateBrowser();
    CefRefPtr<CefBrowser> browser = FindBrowser(created.hwnd);
    CefPopupFeatures features;
    features.x = 10;
    features.y = 20;
    features.width = 300;
    features.height = 200;
    // The 3000-character url is expected in the event cut to its first 2047 bytes.
    const std::string longUrl = "https://example.test/" + std::string(3000, 'a');
    // Returning true tells the engine not to create the popup; its position, size and disposition
    // go to the host.
    EXPECT_TRUE(
        client->OnBeforePopup(browser, browser->GetMainFrame(), longUrl, "", WOD_NEW_POPUP, true, features));
    EXPECT_EQ(Next<Pelto::OnBeforePopupEventData>(),
              (Pelto::OnBeforePopupEventData{created.hwnd, WOD_NEW_POPUP, 10, 20, 300, 200,
                                             longUrl.substr(0, 2047)}));
    EXPECT_TRUE(client->OnOpenURLFromTab(browser, browser->GetMainFrame(), "https://example.test/tab",
                                         WOD_NEW_BACKGROUND_TAB, true));
    // A new tab has no popup features, so all five number fields of the event are expected to be
    // zero.
    EXPECT_EQ(Next<Pelto::OnBeforePopupEventData>(),
              (Pelto::OnBeforePopupEventData{created.hwnd, 0, 0, 0, 0, 0, "https://example.test/tab"}));
    Pump(2);
    // After pumping there is still only the one browser, so neither the popup nor the tab was
    // opened.
    EXPECT_EQ(TestEngine::Current()->Browsers().size(), 1u);
}

TEST_F(BrowserDialogsTest, CursorChangesAreReportedWhileTheWindowLives) {
    const auto created = CreateBrowser();
    CefRefPtr<CefBrowser> browser = FindBrowser(created.hwnd);
    // While the window exists, the cursor value goes to the host unchanged and the call returns
    // true.
    EXPECT_TRUE(client->OnCursorChange(browser, 32649));
    EXPECT_EQ(Next<Pelto::OnCursorChangeEventData>(), (Pelto::OnCursorChangeEventData{created.hwnd, 32649}));
    Platform::DestroyWindow(created.hwnd);
    // Once the window is destroyed, the call returns false and nothing reaches the host.
    EXPECT_FALSE(client->OnCursorChange(browser, 32512));
    EXPECT_TRUE(NoEventPending());
}

TEST_F(BrowserDialogsTest, ContextMenusAreEmptied) {
    const auto created = CreateBrowser();
    CefRefPtr<CefBrowser> browser = FindBrowser(created.hwnd);
    CefRefPtr<RecordingMenu> menu = new RecordingMenu();
    client->OnBeforeContextMenu(browser, browser->GetMainFrame(), menu);
    // The menu is cleared exactly once, so no context menu items remain.
    EXPECT_EQ(menu->clears, 1);
}

TEST_F(BrowserDialogsTest, CookiesReachTheEngineUnlessTheirUrlOrNameIsInvalid) {
    // The test engine stores each cookie under the key "url|name".
    auto& cookies = TestEngine::Current()->Cookies()->cookies;
    client->SetCookie("https://example.test/", "session", "abc", "/");
    EXPECT_EQ(cookies["https://example.test/|session"], "abc");
    // Each pair has a url or a name the client must refuse: empty, not a url, another scheme, no
    // host, an empty name, or a name holding '=', ';' or a space.
    for (const auto& [url, name] : {std::pair<std::string, std::string>{"", "a"},
                                    {"not a url", "a"},
                                    {"ftp://example.test/", "a"},
                                    {"https:///path", "a"},
                                    {"https://example.test/", ""},
                                    {"https://example.test/", "a=b"},
                                    {"https://example.test/", "a;b"},
                                    {"https://example.test/", "a b"}})
        client->SetCookie(url, name, "v", "/");
    // Only the first valid cookie is in the map, so none of the eight refused pairs got through.
    EXPECT_EQ(cookies.size(), 1u);
    // Deleting by url and name removes the one stored cookie.
    client->DeleteCookies("https://example.test/", "session");
    EXPECT_TRUE(cookies.empty());
}

// Muting is passed on for every call with no deduplication, and only to the browser of the window
// given.
TEST_F(BrowserDialogsTest, MuteReachesOnlyTheBrowserOfTheWindow) {
    const auto first = CreateBrowser();
    const auto second = CreateBrowser();
    client->SetAudioMuted(first.hwnd, true);
    client->SetAudioMuted(first.hwnd, true);
    // A handle that belongs to no browser reaches no browser.
    client->SetAudioMuted(second.hwnd + 100, true);
    auto mutes = [](Platform::WindowHandle window) {
        const auto& calls = TestEngine::Current()->BrowserForWindow(window)->Calls();
        return std::count(calls.begin(), calls.end(), "SetAudioMuted(1)");
    };
    // Two identical mutes for the first window give two engine calls.
    EXPECT_EQ(mutes(first.hwnd), 2);
    EXPECT_EQ(mutes(second.hwnd), 0);
}

} // namespace
} // namespace Vantrel::Testing
