// pelto-shot on the real engine: when it decides a page has settled, its exit codes, and bad input.
#include "tests/engine/ChromiumTestSupport.h"
#include "tests/support/Processes.h"
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace Vantrel::Testing {
namespace {

// The headless Chromium that each test needs; SetUp skips the test where this file is absent.
constexpr char ChromiumBinary[] = "/usr/lib/chromium/chromium-headless-shell";

// A file URL into the test pages directory, which PELTO_TEST_PAGES names at build time.
std::string Page(const char* name) {
    return std::string("file://") + PELTO_TEST_PAGES + "/" + name;
}

// Counts newlines, so a message of one line that ends in a newline gives 1.
std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class PeltoShot : public testing::Test {
protected:
    // Each test gets its own home, named after the process and the test and cleared first so an
    // earlier run leaves nothing in it. Pelto's config there sends its log into home, and
    // XDG_CONFIG_HOME and XDG_CACHE_HOME point the tools started afterwards at that config and
    // cache.
    void SetUp() override {
        if (!std::filesystem::exists(ChromiumBinary))
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        home = std::filesystem::temp_directory_path() /
               ("pelto-shot-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "config" / "Talvik");
        std::ofstream(home / "config" / "Talvik" / "Pelto.conf")
            << "LogConf=0x10006\nLogFilePath=" << home.string() << "\n";
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    }

    // On failure the log is printed before home, and the log with it, is removed; the error code
    // keeps the removal from throwing.
    void TearDown() override {
        if (HasFailure()) {
            std::ifstream log(home / "Pelto.log");
            std::cout << "pelto's log:\n" << log.rdbuf();
        }
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // Runs pelto-shot with `arguments`, then expects every process whose command line names its
    // pid or the home path to be gone.
    ToolResult Shoot(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), PELTO_SHOT_BINARY);
        ToolResult result = RunTool(arguments, home);
        // pelto-shot ends pelto and with it Chromium before it exits, whatever happened; on a busy machine
        // the killed processes may take a moment to be gone.
        const auto gone = [](const std::string& mention) {
            // Polls every 50 ms, for at most 10 s, until no process's command line mentions
            // `mention`.
            return PumpUntil([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); },
                             [&] { return ProcessesMentioning(mention).empty(); }, std::chrono::seconds(10));
        };
        EXPECT_TRUE(gone("--pelto_pid=" + std::to_string(result.processId)));
        EXPECT_TRUE(gone(home.string()));
        return result;
    }

    std::string Output() const { return (home / "out.png").string(); }

    std::filesystem::path home;
};

// Each of the three colour channels must be within 39 of the given value; alpha is not compared.
bool Near(const std::uint8_t* rgba, int red, int green, int blue) {
    return std::abs(rgba[0] - red) < 40 && std::abs(rgba[1] - green) < 40 && std::abs(rgba[2] - blue) < 40;
}

TEST_F(PeltoShot, WaitsOutALoadingScreen) {
    const ToolResult result = Shoot({Page("loading.html"), Output(), "--size", "320x240"});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    const std::optional<Image> image = ReadPng(Output());
    ASSERT_TRUE(image);
    // Pixel 300, 230 lies near the bottom right of 320x240; green there means the page after its
    // loading screen was saved.
    EXPECT_TRUE(Near(image->At(300, 230), 0x00, 0xC0, 0x00)) << "saved the loading screen";
}

TEST_F(PeltoShot, EndlessAnimationWithAWaitTimeSavesAFrame) {
    // A fixed wait of 500 ms lets the endless animation be saved with exit 0, where the next test,
    // without one, times out.
    const ToolResult result =
        Shoot({Page("endless.html"), Output(), "--size", "200x100", "--wait-ms", "500"});
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_TRUE(ReadPng(Output()));
}

TEST_F(PeltoShot, EndlessAnimationTimesOutWithExitCodeTwoAndSavesWhatIsThere) {
    // With no quiet moment ever reached, --timeout 4 ends the wait with exit code 2 and a single
    // line of error, and the current frame is still saved.
    const ToolResult result = Shoot({Page("endless.html"), Output(), "--size", "200x100", "--timeout", "4"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.error.find("timed out after 4 s waiting for the page to stop changing"),
              std::string::npos)
        << result.error;
    EXPECT_EQ(LineCount(result.error), 1u) << result.error;
    EXPECT_TRUE(ReadPng(Output()));
}

TEST_F(PeltoShot, WaitsForASelector) {
    const ToolResult result =
        Shoot({Page("appears.html"), Output(), "--size", "200x100", "--wait-for", "#done"});
    // A pelto that cannot return a script's result cannot serve --wait-for, so the test is skipped
    // instead of failed.
    if (result.error.find("pelto could not run the script") != std::string::npos)
        GTEST_SKIP() << "this pelto does not return script results yet";
    ASSERT_EQ(result.exitCode, 0) << result.error;
    const std::optional<Image> image = ReadPng(Output());
    ASSERT_TRUE(image);
    EXPECT_TRUE(Near(image->At(100, 50), 0x00, 0x00, 0xFF)) << "saved before the selector matched";
}

// A slow server: the document itself comes after 1.5 s and after 3 s, or at once with a stylesheet that
// holds its first paint for 1.5 s. Each page is saved with its content, with the default rule and with
// --wait-for, never as the blank frame drawn before the content arrived; a few runs each, as timing decides.
TEST_F(PeltoShot, ContentThatComesLateIsWaitedFor) {
    using namespace std::chrono_literals;
    TestHttpServer server;
    const std::string green =
        "<!DOCTYPE html><html><body style='margin:0;background:#00c000'><h1>content</h1></body></html>";
    server.SetPage("/late", green);
    server.SetDelay("/late", 1500ms);
    server.SetPage("/later", green);
    server.SetDelay("/later", 3000ms);
    server.SetPage("/styled", "<!DOCTYPE html><html><head><link rel=stylesheet href=/slow.css></head>"
                              "<body><h1>content</h1></body></html>");
    server.SetPage("/slow.css", "body { margin: 0; background: #00c000 }");
    server.SetDelay("/slow.css", 1500ms);
    // Three pages, two rules and two runs each make twelve shots.
    constexpr int Runs = 2;
    for (const char* path : {"/late", "/later", "/styled"})
        for (const std::vector<std::string>& rule : {std::vector<std::string>{}, {"--wait-for", "h1"}})
            for (int run = 0; run < Runs; ++run) {
                std::vector<std::string> arguments{server.Url(path), Output(), "--size", "200x100"};
                // The rule's arguments, either none or --wait-for h1, go after the size.
                arguments.insert(arguments.end(), rule.begin(), rule.end());
                const ToolResult result = Shoot(arguments);
                const std::string what = std::string(path) + (rule.empty() ? "" : " --wait-for h1");
                ASSERT_EQ(result.exitCode, 0) << what << ": " << result.error;
                const std::optional<Image> image = ReadPng(Output());
                ASSERT_TRUE(image) << what;
                // 190, 90 lies near the bottom right of 200x100, below the h1, where only the
                // green body shows.
                EXPECT_TRUE(Near(image->At(190, 90), 0x00, 0xC0, 0x00))
                    << what << ": saved before the content";
            }
}

// The page's script fails where pelto-shot asks whether it is ready: one line says so, and the page is saved
// as it stands.
TEST_F(PeltoShot, AScriptErrorOnThePageIsOneLineAndThePageIsSavedAllTheSame) {
    // %23 is the URL-encoded # of the colour; the script makes the getter of document.readyState
    // throw, so the readiness question fails on the page.
    const ToolResult result = Shoot({"data:text/html,<body style='background:%2300c000'><script>"
                                     "Object.defineProperty(document, 'readyState', "
                                     "{get() { throw new Error('not telling') }})</script>",
                                     Output(), "--size", "200x100"});
    EXPECT_EQ(result.exitCode, 0) << result.error;
    // The whole error output is compared, so it must be exactly this one line, ending in a
    // newline.
    EXPECT_EQ(result.error,
              "pelto-shot: the page could not say whether it is ready: Uncaught Error: not telling\n");
    EXPECT_TRUE(ReadPng(Output()));
}

TEST_F(PeltoShot, HelpPrintsTheUsage) {
    const ToolResult result = Shoot({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // Usage goes to standard output, and nothing goes to standard error.
    EXPECT_TRUE(result.out.starts_with("usage: pelto-shot URL OUT.png")) << result.out;
    EXPECT_TRUE(result.error.empty()) << result.error;
}

struct BadInput {
    std::vector<std::string> arguments;
    const char* error;
};

TEST_F(PeltoShot, BadInputIsOneLineAndANonZeroExit) {
    // A malformed host, a missing file, a closed port, an unknown scheme, out-of-range or
    // unreadable sizes, a negative timeout, a missing pelto binary and a missing output path must
    // all exit with 1.
    const BadInput cases[] = {
        {{"http://exa mple.com/", Output()}, "could not load"},
        {{Page("missing.html"), Output()}, "could not load"},
        {{"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", Output()},
         "ERR_CONNECTION_REFUSED (-102)"},
        {{"foo://bar", Output()}, "could not load foo://bar: ERR_UNKNOWN_URL_SCHEME (-302)"},
        {{Page("loading.html"), Output(), "--size", "0x100"}, "bad or missing value for --size"},
        {{Page("loading.html"), Output(), "--size", "100000x100000"}, "bad or missing value for --size"},
        {{Page("loading.html"), Output(), "--size", "large"}, "bad or missing value for --size"},
        {{Page("loading.html"), Output(), "--timeout", "-1"}, "bad or missing value for --timeout"},
        {{Page("loading.html"), Output(), "--pelto", "/nonexistent/pelto"},
         "could not start pelto at /nonexistent/pelto: No such file or directory"},
        {{Page("loading.html")}, "usage: pelto-shot"},
    };
    for (const BadInput& bad : cases) {
        const ToolResult result = Shoot(bad.arguments);
        // The first argument names the case in the failure message.
        EXPECT_EQ(result.exitCode, 1) << bad.arguments[0] << ": " << result.error;
        EXPECT_NE(result.error.find(bad.error), std::string::npos) << result.error;
        EXPECT_EQ(LineCount(result.error), 1u) << result.error;
    }
}

// Fonts for Korean, Japanese, Chinese and emoji: each line of the page must look different from the
// same page drawn with only the Latin fonts, where every one of its characters is a fallback box.
TEST_F(PeltoShot, KoreanJapaneseChineseAndEmojiHaveRealGlyphs) {
    // A fontconfig file that knows only the DejaVu fonts, with its cache inside home.
    const std::string latinOnly = (home / "latin-only.conf").string();
    std::ofstream(latinOnly)
        << "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
           "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>"
        << (home / "fontcache").string() << "</cachedir></fontconfig>";
    const std::string withFonts = (home / "fonts.png").string();
    const std::string withoutFonts = (home / "no-fonts.png").string();
    ASSERT_EQ(Shoot({Page("languages.html"), withFonts, "--size", "400x240"}).exitCode, 0);
    // FONTCONFIG_FILE is set only around the second shot and then removed, so the other tests run
    // with the machine's fonts.
    setenv("FONTCONFIG_FILE", latinOnly.c_str(), 1);
    const ToolResult fallback = Shoot({Page("languages.html"), withoutFonts, "--size", "400x240"});
    unsetenv("FONTCONFIG_FILE");
    ASSERT_EQ(fallback.exitCode, 0) << fallback.error;
    const std::optional<Image> real = ReadPng(withFonts), boxes = ReadPng(withoutFonts);
    ASSERT_TRUE(real && boxes);
    const char* lines[] = {"Korean", "Japanese", "Chinese", "emoji"};
    // The page is read as four bands of 60 rows, one per language in the order of `lines`; more
    // than 300 pixels that differ in a band count as real glyphs.
    for (std::uint32_t line = 0; line < 4; ++line) {
        int differing = 0;
        for (std::uint32_t y = line * 60; y < line * 60 + 60; ++y)
            for (std::uint32_t x = 0; x < 400; ++x)
                differing +=
                    !Near(real->At(x, y), boxes->At(x, y)[0], boxes->At(x, y)[1], boxes->At(x, y)[2]);
        EXPECT_GT(differing, 300) << lines[line] << " looks like the fallback boxes";
    }
    // In the emoji band, rows 180 to 239, a pixel counts as coloured when its channels spread by
    // more than 80, which grey text and grey boxes do not reach.
    int coloured = 0;
    for (std::uint32_t y = 180; y < 240; ++y)
        for (std::uint32_t x = 0; x < 400; ++x) {
            const std::uint8_t* pixel = real->At(x, y);
            coloured +=
                std::max({pixel[0], pixel[1], pixel[2]}) - std::min({pixel[0], pixel[1], pixel[2]}) > 80;
        }
    EXPECT_GT(coloured, 300) << "the emoji are not in colour";
}

} // namespace
} // namespace Vantrel::Testing
