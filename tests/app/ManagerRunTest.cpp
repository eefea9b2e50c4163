// The manager's run in this process, on the test engine, without a host link.
#include "app/WebBrowserManager.h"

#include "engine/testing/TestEngine.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Vantrel::WebBrowserManager;
using Vantrel::Engine::Testing::TestEngine;

// Installs a TestEngine backend before each test and removes it after, so the manager's engine
// calls and settings can be read back through TestEngine::Current().
class ManagerRun : public testing::Test {
protected:
    void SetUp() override { Vantrel::Engine::SetBackend(std::make_unique<TestEngine>()); }
    void TearDown() override { Vantrel::Engine::SetBackend(nullptr); }

    // Prepends "pelto" as the program name; argv.data() is handed to CefMainArgs, so the vector
    // must outlive the call.
    bool Run(std::vector<const char*> argv) {
        argv.insert(argv.begin(), "pelto");
        return manager.Run(CefMainArgs{static_cast<int>(argv.size()), argv.data()});
    }
    // Work for the frame loop: tasks run on the main thread during the engine's pump.
    static void OnLoop(std::function<void()> work) { CefPostTask(TID_UI, std::move(work)); }

    WebBrowserManager manager;
};

// A posted quit message ends the loop and Run returns true; the engine sees exactly Initialize,
// QuitMessageLoop and Shutdown in that order. An empty --pelto_pid= leaves the manager no main
// process.
TEST_F(ManagerRun, QuitMessageEndsTheLoopAndTheStopFollows) {
    OnLoop([] { Vantrel::Platform::PostQuitMessage(0); });
    EXPECT_TRUE(Run({"--pelto_pid="}));
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_FALSE(manager.IsMainProcess());
    EXPECT_EQ(TestEngine::Current()->Calls(),
              (std::vector<std::string>{"Initialize", "QuitMessageLoop", "Shutdown"}));
}

// Three extensions are registered, in this order, each with non-empty script text.
TEST_F(ManagerRun, PagesGetTheThreeNativeObjects) {
    OnLoop([] { Vantrel::Platform::PostQuitMessage(0); });
    EXPECT_TRUE(Run({"--pelto_pid="}));
    std::vector<std::string> names;
    for (const auto& [name, text] : TestEngine::Current()->Extensions()) {
        names.push_back(name);
        EXPECT_FALSE(text.empty()) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"v8/callback", "v8/peltoContext", "v8/peltoInternal"}));
}

// A Run nested inside the loop returns true at once without a second Initialize; the outer run's
// Initialize is the first and only one.
TEST_F(ManagerRun, SecondRunWhileRunningReturnsAtOnce) {
    bool secondRun = false;
    OnLoop([&] {
        const char* argv[] = {"pelto", "--pelto_pid="};
        secondRun = manager.Run(CefMainArgs{2, argv});
        manager.Stop();
    });
    EXPECT_TRUE(Run({"--pelto_pid="}));
    EXPECT_TRUE(secondRun);
    EXPECT_EQ(TestEngine::Current()->Calls().front(), "Initialize");
    EXPECT_EQ(std::count(TestEngine::Current()->Calls().begin(), TestEngine::Current()->Calls().end(),
                         "Initialize"),
              1);
}

// Two Stops inside the loop and a third after Run returned all leave the manager stopped, with no
// error.
TEST_F(ManagerRun, StopTwiceStopsOnce) {
    OnLoop([&] {
        manager.Stop();
        manager.Stop();
    });
    EXPECT_TRUE(Run({"--pelto_pid="}));
    manager.Stop();
    EXPECT_FALSE(manager.IsRunning());
}

// A --type switch names a sub-process role: Run returns false without any engine call.
TEST_F(ManagerRun, SubProcessRoleExitsAsFailedStart) {
    EXPECT_FALSE(Run({"--type=renderer"}));
    EXPECT_TRUE(TestEngine::Current()->Calls().empty());
}

// lang is the LANG value; an empty languageSwitch means no --language switch; expected is both the
// locale and the accept-language list.
struct LanguageCase {
    const char* lang;
    const char* languageSwitch;
    const char* expected;
};

class ManagerLanguage : public ManagerRun, public testing::WithParamInterface<LanguageCase> {};

// LC_ALL and LC_MESSAGES are unset so LANG alone gives the user's language; the volume switch
// checks that InitialVolume is parsed alongside.
TEST_P(ManagerLanguage, SwitchWinsOverTheUserLanguage) {
    const LanguageCase& c = GetParam();
    setenv("LANG", c.lang, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    OnLoop([] { Vantrel::Platform::PostQuitMessage(0); });
    std::vector<const char*> argv{"--pelto_pid=", "--volume_level=0.5"};
    // An empty switch string adds no argument.
    if (*c.languageSwitch)
        argv.push_back(c.languageSwitch);
    EXPECT_TRUE(Run(argv));
    EXPECT_EQ(TestEngine::Current()->Settings().locale.ToString(), c.expected);
    EXPECT_EQ(TestEngine::Current()->Settings().accept_language_list.ToString(), c.expected);
    EXPECT_FLOAT_EQ(manager.InitialVolume(), 0.5F);
}

// ko_KR.UTF-8 becomes ko-KR; a list like en-US,en passes whole; switches with a newline, a space,
// a single letter or a trailing hyphen fall back to LANG.
INSTANTIATE_TEST_SUITE_P(Cases, ManagerLanguage,
                         testing::Values(LanguageCase{"ko_KR.UTF-8", "", "ko-KR"},
                                         LanguageCase{"ko_KR.UTF-8", "--language=fr-FR", "fr-FR"},
                                         LanguageCase{"en_US.UTF-8", "", "en-US"},
                                         LanguageCase{"ko_KR.UTF-8", "--language=en-US,en", "en-US,en"},
                                         // Not language tags: refused for the user's language.
                                         LanguageCase{"ko_KR.UTF-8", "--language=en\nUS", "ko-KR"},
                                         LanguageCase{"ko_KR.UTF-8", "--language=en US", "ko-KR"},
                                         LanguageCase{"ko_KR.UTF-8", "--language=x", "ko-KR"},
                                         LanguageCase{"ko_KR.UTF-8", "--language=en-", "ko-KR"}));

// The engine runs without its sandbox and with its loop on this thread; log_severity 99 keeps its
// log off, and the user agent switch passes through unchanged.
TEST_F(ManagerRun, EngineSettingsAreWindowlessWithTheEngineLogOff) {
    OnLoop([] { Vantrel::Platform::PostQuitMessage(0); });
    EXPECT_TRUE(Run({"--pelto_pid=", "--user_agent=Game/1.0"}));
    const CefSettings& settings = TestEngine::Current()->Settings();
    EXPECT_TRUE(settings.no_sandbox);
    EXPECT_FALSE(settings.multi_threaded_message_loop);
    EXPECT_TRUE(settings.windowless_rendering_enabled);
    EXPECT_EQ(settings.log_severity, 99);
    EXPECT_EQ(settings.user_agent.ToString(), "Game/1.0");
}

// A user agent holding CR LF is refused whole, leaving the setting empty rather than cut at the
// line break.
TEST_F(ManagerRun, UserAgentWithControlCharactersIsRefused) {
    OnLoop([] { Vantrel::Platform::PostQuitMessage(0); });
    EXPECT_TRUE(Run({"--pelto_pid=", "--user_agent=Game/1.0\r\nX-Forged: 1"}));
    EXPECT_TRUE(TestEngine::Current()->Settings().user_agent.ToString().empty());
}

} // namespace
