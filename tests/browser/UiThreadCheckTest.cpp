// Operations that belong to the UI thread abort when another thread calls them, in builds that check.
#include "BrowserFixture.h"

#include "platform/UiThread.h"
#include "render/IDirectXHelper.h"

#include <functional>
#include <thread>

namespace Vantrel::Testing {
namespace {

using UiThreadCheckTest = BrowserFixture;

// One case of a misplaced call: a name for the failure message and a callable taking the client,
// the window's surface, the event sender and the window. Every case shares this signature
// whichever object it uses.
struct MisplacedCall {
    const char* name;
    std::function<void(BrowserClient& browserClient, IDirectXHelper& surface, PeltoIPCServer& eventSender,
                       std::uint64_t window)>
        call;
};

TEST_F(UiThreadCheckTest, UiThreadOperationsCalledFromAnotherThreadAbort) {
#ifndef PELTO_THREAD_CHECKS
    // GTEST_SKIP returns from the test body, so nothing below runs in builds without
    // PELTO_THREAD_CHECKS.
    GTEST_SKIP() << "this build does not check threads";
#endif
    // The threadsafe style starts the death test's child by running the binary again, rather than
    // forking a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::uint64_t window = CreateBrowser().hwnd;
    const MisplacedCall calls[] = {
        {"key event", [](auto& c, auto&, auto&, std::uint64_t w) { c.SendKeyEvent(w, 0x100, 0x41, 0); }},
        {"IME", [](auto& c, auto&, auto&, std::uint64_t w) { c.ImeCancelComposition(w); }},
        {"engine callback",
         [](auto& c, auto&, auto&, std::uint64_t w) {
             const CefRefPtr<CefBrowser> browser = FindBrowser(w);
             c.OnAddressChange(browser, browser->GetMainFrame(), CefString("https://a.test/"));
         }},
        {"surface", [](auto&, auto& s, auto&, std::uint64_t) { s.RefreshSharedSurface(); }},
        {"event sender",
         [](auto&, auto&, auto& eventSender, std::uint64_t) {
             eventSender.SendCallbackData({3, 11, 0}, nullptr);
         }},
    };
    // The surface case needs the window's surface, so a missing one stops the test before any case
    // runs.
    const std::shared_ptr<IDirectXHelper> surface = client->SurfaceOf(window);
    ASSERT_NE(surface, nullptr);
    for (const MisplacedCall& misplaced : calls) {
        // Each call runs on a new thread inside the death test's child, and the child must abort
        // with a message containing "called off the UI thread"; the failure output names the case.
        EXPECT_DEATH(std::thread([&] { misplaced.call(*client, *surface, *server, window); }).join(),
                     "called off the UI thread")
            << misplaced.name;
        // The same call on the UI thread is fine.
        misplaced.call(*client, *surface, *server, window);
    }
}

} // namespace
} // namespace Vantrel::Testing
