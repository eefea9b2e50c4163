// pelto-shot on the real engine: when it decides a page has settled, its exit codes, and bad input.
#include "tests/support/Processes.h"
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace Vantrel::Testing {
namespace {

constexpr char ChromiumBinary[] = "/usr/lib/chromium/chromium-headless-shell";

std::string Page(const char* name) {
    return std::string("file://") + PELTO_TEST_PAGES + "/" + name;
}

std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class PeltoShot : public testing::Test {
protected:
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

    void TearDown() override {
        if (HasFailure()) {
            std::ifstream log(home / "Pelto.log");
            std::cout << "pelto's log:\n" << log.rdbuf();
        }
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    ToolResult Shoot(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), PELTO_SHOT_BINARY);
        ToolResult result = RunTool(arguments, home);
        // pelto-shot ends pelto and with it Chromium before it exits, whatever happened.
        EXPECT_TRUE(ProcessesMentioning("--pelto_pid=" + std::to_string(result.processId)).empty());
        EXPECT_TRUE(ProcessesMentioning(home.string()).empty());
        return result;
    }

    std::string Output() const { return (home / "out.png").string(); }

    std::filesystem::path home;
};

bool Near(const std::uint8_t* rgba, int red, int green, int blue) {
    return std::abs(rgba[0] - red) < 40 && std::abs(rgba[1] - green) < 40 && std::abs(rgba[2] - blue) < 40;
}

TEST_F(PeltoShot, WaitsOutALoadingScreen) {
    const ToolResult result = Shoot({Page("loading.html"), Output(), "--size", "320x240"});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    const std::optional<Image> image = ReadPng(Output());
    ASSERT_TRUE(image);
    EXPECT_TRUE(Near(image->At(300, 230), 0x00, 0xC0, 0x00)) << "saved the loading screen";
}

TEST_F(PeltoShot, EndlessAnimationWithAWaitTimeSavesAFrame) {
    const ToolResult result =
        Shoot({Page("endless.html"), Output(), "--size", "200x100", "--wait-ms", "500"});
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_TRUE(ReadPng(Output()));
}

TEST_F(PeltoShot, EndlessAnimationTimesOutWithExitCodeTwoAndSavesWhatIsThere) {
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
    if (result.error.find("pelto could not run the script") != std::string::npos)
        GTEST_SKIP() << "this pelto does not return script results yet";
    ASSERT_EQ(result.exitCode, 0) << result.error;
    const std::optional<Image> image = ReadPng(Output());
    ASSERT_TRUE(image);
    EXPECT_TRUE(Near(image->At(100, 50), 0x00, 0x00, 0xFF)) << "saved before the selector matched";
}

struct BadInput {
    std::vector<std::string> arguments;
    const char* error;
};

TEST_F(PeltoShot, BadInputIsOneLineAndANonZeroExit) {
    const BadInput cases[] = {
        {{"http://exa mple.com/", Output()}, "could not load"},
        {{Page("missing.html"), Output()}, "could not load"},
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
        EXPECT_EQ(result.exitCode, 1) << bad.arguments[0] << ": " << result.error;
        EXPECT_NE(result.error.find(bad.error), std::string::npos) << result.error;
        EXPECT_EQ(LineCount(result.error), 1u) << result.error;
    }
}

// Fonts for Korean, Japanese, Chinese and emoji: each line of the page must look different from the
// same page drawn with only the Latin fonts, where every one of its characters is a fallback box.
TEST_F(PeltoShot, KoreanJapaneseChineseAndEmojiHaveRealGlyphs) {
    const std::string latinOnly = (home / "latin-only.conf").string();
    std::ofstream(latinOnly)
        << "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
           "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>"
        << (home / "fontcache").string() << "</cachedir></fontconfig>";
    const std::string withFonts = (home / "fonts.png").string();
    const std::string withoutFonts = (home / "no-fonts.png").string();
    ASSERT_EQ(Shoot({Page("languages.html"), withFonts, "--size", "400x240"}).exitCode, 0);
    setenv("FONTCONFIG_FILE", latinOnly.c_str(), 1);
    const ToolResult fallback = Shoot({Page("languages.html"), withoutFonts, "--size", "400x240"});
    unsetenv("FONTCONFIG_FILE");
    ASSERT_EQ(fallback.exitCode, 0) << fallback.error;
    const std::optional<Image> real = ReadPng(withFonts), boxes = ReadPng(withoutFonts);
    ASSERT_TRUE(real && boxes);
    const char* lines[] = {"Korean", "Japanese", "Chinese", "emoji"};
    for (std::uint32_t line = 0; line < 4; ++line) {
        int differing = 0;
        for (std::uint32_t y = line * 60; y < line * 60 + 60; ++y)
            for (std::uint32_t x = 0; x < 400; ++x)
                differing +=
                    !Near(real->At(x, y), boxes->At(x, y)[0], boxes->At(x, y)[1], boxes->At(x, y)[2]);
        EXPECT_GT(differing, 300) << lines[line] << " looks like the fallback boxes";
    }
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
