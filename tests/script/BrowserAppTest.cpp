/*
 * Checks BrowserApp's command-line handling. For the main process, OnBeforeCommandLineProcessing
 * appends autoplay and off-screen switches plus GPU switches chosen by whether --use_gpu is
 * present. It also keeps the --pelto_pid and --user_agent values for later queries.
 * OnBeforeChildProcessLaunch copies the main process's GPU choice onto each child's command line
 * and reports audio-service launches to a handler. A launch like the death test's, with neither
 * --pelto_pid nor --type, exits with code 3.
 */
#include "script/BrowserApp.h"

#include <gtest/gtest.h>

namespace {

using Vantrel::BrowserApp;

// Builds a command line from the text, runs the rewrite with an empty process type and returns the
// whole argv. The pid and user agent the app recorded stay on the app for the caller to inspect.
std::vector<std::string> SwitchesAfterRewrite(BrowserApp& app, const std::string& commandLineText) {
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromString(commandLineText);
    app.OnBeforeCommandLineProcessing(CefString(), commandLine);
    return commandLine->GetArgv();
}

// argv is the expected result in order: the original arguments first, then the appended switches.
// hostPidText is empty when there is no --pelto_pid.
struct RewriteCase {
    const char* commandLine;
    std::vector<std::string> argv;
    const char* hostPidText;
};

class CommandLineRewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(CommandLineRewrite, AppendsRenderingAndGpuSwitches) {
    CefRefPtr<BrowserApp> app = new BrowserApp();
    EXPECT_EQ(SwitchesAfterRewrite(*app, GetParam().commandLine), GetParam().argv);
    EXPECT_EQ(app->HostPidText().ToString(), GetParam().hostPidText);
}

// Without --use_gpu, the rewrite appends disable-gpu and disable-gpu-compositing. With it, the
// rewrite appends enable-gpu, disable-lcd-text and enable-font-antialiasing. The last case has a
// type but no pid, so it does not exit and its pid text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRewrite,
    testing::Values(
        RewriteCase{"pelto --pelto_pid=42",
                    {"pelto", "--pelto_pid=42", "--autoplay-policy=no-user-gesture-required",
                     "--off-screen-rendering-enabled", "--disable-gpu", "--disable-gpu-compositing"},
                    "42"},
        // Presence is what counts, whatever the value.
        RewriteCase{"pelto --pelto_pid=1 --use_gpu=0",
                    {"pelto", "--pelto_pid=1", "--use_gpu=0", "--autoplay-policy=no-user-gesture-required",
                     "--off-screen-rendering-enabled", "--enable-gpu", "--disable-lcd-text",
                     "--enable-font-antialiasing"},
                    "1"},
        // Both switches: the main process, and the type is not looked at.
        RewriteCase{"pelto --pelto_pid=9 --type=renderer",
                    {"pelto", "--pelto_pid=9", "--type=renderer",
                     "--autoplay-policy=no-user-gesture-required", "--off-screen-rendering-enabled",
                     "--disable-gpu", "--disable-gpu-compositing"},
                    "9"},
        RewriteCase{"pelto --type=renderer --use_gpu",
                    {"pelto", "--type=renderer", "--use_gpu", "--autoplay-policy=no-user-gesture-required",
                     "--off-screen-rendering-enabled", "--enable-gpu", "--disable-lcd-text",
                     "--enable-font-antialiasing"},
                    ""}));

// An empty --pelto_pid value is kept empty and does not end the process, and the user agent is
// still recorded.
TEST(BrowserApp, EmptyHostPidIsKeptEmpty) {
    CefRefPtr<BrowserApp> app = new BrowserApp();
    SwitchesAfterRewrite(*app, "pelto --pelto_pid= --user_agent=Agent/2");
    EXPECT_TRUE(app->HostPidText().empty());
    EXPECT_EQ(app->UserAgent().ToString(), "Agent/2");
}

// A command line that was never initialised gets no switches appended and does not end the process
// either.
TEST(BrowserApp, InvalidCommandLineIsLeftAlone) {
    CefRefPtr<BrowserApp> app = new BrowserApp();
    CefRefPtr<CefCommandLine> empty = CefCommandLine::CreateCommandLine();
    app->OnBeforeCommandLineProcessing(CefString(), empty);
    EXPECT_TRUE(empty->GetSwitches().empty());
}

// EXPECT_EXIT runs the block in a child process and requires exit code 3. The empty pattern
// accepts any output.
TEST(BrowserAppDeathTest, UnexpectedLaunchEndsWithExitCodeThree) {
    EXPECT_EXIT(
        {
            CefRefPtr<BrowserApp> app = new BrowserApp();
            SwitchesAfterRewrite(*app, "pelto --user_agent=x");
        },
        testing::ExitedWithCode(3), "");
}

// The same array serves as argc 2, which drops --use_gpu, and as argc 3, which keeps it. The app
// is reused for both passes, so the second launch must follow the new global command line rather
// than a remembered choice.
TEST(BrowserApp, ChildRepeatsTheMainProcessGpuChoice) {
    CefRefPtr<BrowserApp> app = new BrowserApp();
    for (bool useGpu : {false, true}) {
        const char* mainArgv[] = {"pelto", "--pelto_pid=1", "--use_gpu"};
        CefCommandLine::InitGlobalCommandLine(useGpu ? 3 : 2, mainArgv);
        CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
        child->InitFromString("pelto --type=renderer");
        app->OnBeforeChildProcessLaunch(child);
        EXPECT_EQ(child->HasSwitch("use_gpu"), useGpu);
        EXPECT_EQ(child->HasSwitch("enable-gpu"), useGpu);
        EXPECT_EQ(child->HasSwitch("disable-gpu"), !useGpu);
        EXPECT_EQ(child->HasSwitch("disable-gpu-compositing"), !useGpu);
    }
}

// The handler only counts calls. The audio sub-type appears twice and is expected to be reported
// twice, so no launch is deduplicated.
TEST(BrowserApp, OnlyTheAudioServiceLaunchIsReported) {
    CefRefPtr<BrowserApp> app = new BrowserApp();
    int launches = 0;
    app->SetAudioServiceLaunchHandler([&launches] { ++launches; });
    const char* mainArgv[] = {"pelto", "--pelto_pid=1"};
    CefCommandLine::InitGlobalCommandLine(2, mainArgv);
    const std::pair<const char*, int> cases[] = {
        {"pelto --type=utility --utility-sub-type=audio.mojom.AudioService", 1},
        {"pelto --type=utility --utility-sub-type=network.mojom.NetworkService", 0},
        {"pelto --type=renderer", 0},
        {"pelto --type=utility --utility-sub-type=audio.mojom.AudioService", 1},
    };
    for (const auto& [commandLine, reported] : cases) {
        CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
        child->InitFromString(commandLine);
        // Comparing the count before and after isolates the report of each single launch.
        const int before = launches;
        app->OnBeforeChildProcessLaunch(child);
        EXPECT_EQ(launches - before, reported) << commandLine;
    }
}

// The match is exact and case-sensitive: a trailing space, a change of case, another service or an
// empty text is rejected.
TEST(BrowserApp, AudioServiceIsMatchedExactly) {
    EXPECT_TRUE(BrowserApp::IsAudioServiceSubType("audio.mojom.AudioService"));
    for (const char* other : {"audio.mojom.AudioService ", "Audio.mojom.AudioService",
                              "audio.mojom.audioservice", "network.mojom.NetworkService", ""})
        EXPECT_FALSE(BrowserApp::IsAudioServiceSubType(other)) << other;
}

} // namespace
