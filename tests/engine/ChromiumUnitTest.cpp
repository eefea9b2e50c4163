// The Chromium engine's parts that need no Chromium: frame decoding, error names, input mapping, switches,
// cookie matching, page bindings and the protocol connection against a fake peer.
#include "engine/chromium/CallBudget.h"
#include "engine/chromium/ChromiumBrowser.h"
#include "engine/chromium/ChromiumCookies.h"
#include "engine/chromium/ChromiumInput.h"
#include "engine/chromium/ChromiumOptions.h"
#include "engine/chromium/ChromiumPageEvents.h"
#include "engine/chromium/DevToolsConnection.h"
#include "engine/chromium/FrameDecoder.h"
#include "engine/chromium/NetError.h"
#include "engine/chromium/PageBindings.h"
#include "engine/chromium/PageProblems.h"
#include "log/Log.h"
#include "platform/Poll.h"
#include "platform/WinApiConstants.h"

#include "tests/platform/TestDirs.h"
#include "tools/support/ScreencastImages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace {

using namespace Vantrel::Engine::Chromium;

// A 64 by 32 image, red on the left half and blue on the right, as BGRA.
std::vector<std::uint8_t> SplitImage() {
    std::vector<std::uint8_t> pixels(64 * 32 * 4);
    for (std::size_t i = 0; i < 64 * 32; ++i) {
        const bool left = i % 64 < 32;
        pixels[i * 4] = left ? 0 : 255;
        pixels[i * 4 + 2] = left ? 255 : 0;
        pixels[i * 4 + 3] = 255;
    }
    return pixels;
}

std::string JpegOf(const std::vector<std::uint8_t>& pixels) {
    return Vantrel::Testing::JpegBase64(pixels, 64, 32, TJSAMP_444, 90);
}

std::string PngOf(const std::vector<std::uint8_t>& pixels) {
    return Vantrel::Testing::PngBase64(pixels, 64, 32);
}

TEST(FrameDecoder, DecodesJpegAndPngToBgraInTheSameBuffer) {
    FrameDecoder decoder;
    const std::uint8_t* buffer = nullptr;
    for (const std::string& image : {JpegOf(SplitImage()), PngOf(SplitImage()), JpegOf(SplitImage())}) {
        ASSERT_TRUE(decoder.Decode(image));
        ASSERT_EQ(decoder.Width(), 64);
        ASSERT_EQ(decoder.Height(), 32);
        const std::uint8_t* left = decoder.Pixels() + (16 * 64 + 8) * 4;
        const std::uint8_t* right = decoder.Pixels() + (16 * 64 + 56) * 4;
        EXPECT_NEAR(left[0], 0, 8);
        EXPECT_NEAR(left[2], 255, 8);
        EXPECT_NEAR(right[0], 255, 8);
        EXPECT_NEAR(right[2], 0, 8);
        EXPECT_EQ(left[3], 255);
        // Frames of one size reuse the pixel buffer.
        if (buffer) {
            EXPECT_EQ(decoder.Pixels(), buffer);
        }
        buffer = decoder.Pixels();
    }
}

TEST(FrameDecoder, RefusesWhatIsNotAWholeImage) {
    FrameDecoder decoder;
    const std::string jpeg = JpegOf(SplitImage());
    for (const std::string& bad :
         {std::string("not base64!"),
          Vantrel::Testing::EncodeBase64(reinterpret_cast<const std::uint8_t*>("GIF89a"), 6),
          jpeg.substr(0, 40), PngOf(SplitImage()).substr(0, 60)}) {
        EXPECT_FALSE(decoder.Decode(bad));
        EXPECT_EQ(decoder.Width(), 0);
    }
}

// The size is known before any pixel is decoded, and the pixels go into rows of the caller's pitch, the
// bytes past each row untouched.
TEST(FrameDecoder, DecodesIntoTheCallersRowsAfterReadingTheSize) {
    FrameDecoder decoder;
    constexpr std::size_t Pitch = 64 * 4 + 32;
    for (const std::string& image : {JpegOf(SplitImage()), PngOf(SplitImage())}) {
        ASSERT_TRUE(decoder.Open(image));
        ASSERT_EQ(decoder.Width(), 64);
        ASSERT_EQ(decoder.Height(), 32);
        std::vector<std::uint8_t> rows(Pitch * 32, 0x5A);
        ASSERT_TRUE(decoder.DecodeInto(rows.data(), Pitch));
        const std::uint8_t* left = rows.data() + 16 * Pitch + 8 * 4;
        const std::uint8_t* right = rows.data() + 16 * Pitch + 56 * 4;
        EXPECT_NEAR(left[2], 255, 8);
        EXPECT_NEAR(right[0], 255, 8);
        EXPECT_EQ(right[3], 255);
        for (std::size_t row = 0; row < 32; ++row)
            for (std::size_t byte = 64 * 4; byte < Pitch; ++byte)
                ASSERT_EQ(rows[row * Pitch + byte], 0x5A) << "row " << row;
        EXPECT_FALSE(decoder.DecodeInto(rows.data(), 64 * 4 - 1)) << "rows shorter than the image";
    }
}

TEST(FrameDecoder, DecodesNothingIntoRowsWithoutAWholeImage) {
    FrameDecoder decoder;
    std::vector<std::uint8_t> rows(64 * 32 * 4);
    EXPECT_FALSE(decoder.DecodeInto(rows.data(), 64 * 4)) << "nothing opened";
    // Noise, so that the pixels take most of the image: cut at three quarters, the header is whole and the
    // pixels are not.
    std::vector<std::uint8_t> noise(64 * 32 * 4);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    const std::string jpeg = JpegOf(noise);
    ASSERT_TRUE(decoder.Open(jpeg.substr(0, jpeg.size() * 3 / 4 / 4 * 4)));
    EXPECT_FALSE(decoder.DecodeInto(rows.data(), 64 * 4));
    EXPECT_FALSE(decoder.Open("not base64!"));
    EXPECT_EQ(decoder.Width(), 0);
    EXPECT_FALSE(decoder.DecodeInto(rows.data(), 64 * 4));
}

TEST(NetError, NamesMapToChromiumNumbers) {
    const std::pair<const char*, int> cases[] = {{"net::ERR_CONNECTION_REFUSED", -102},
                                                 {"ERR_CONNECTION_REFUSED", -102},
                                                 {"net::ERR_ABORTED", -3},
                                                 {"net::ERR_NAME_NOT_RESOLVED", -105},
                                                 {"net::ERR_FILE_NOT_FOUND", -6},
                                                 {"net::ERR_UNSAFE_PORT", -312},
                                                 {"net::ERR_CERT_AUTHORITY_INVALID", -202},
                                                 {"net::ERR_SOMETHING_NEW", -2},
                                                 {"", -2}};
    for (const auto& [name, code] : cases)
        EXPECT_EQ(NetErrorCode(name), code) << name;
}

TEST(NetError, AnAbortedNavigationToASchemeChromiumHandsAwayFailedWithAnUnknownScheme) {
    const struct {
        const char* url;
        const char* errorText;
        const char* error;
    } cases[] = {
        {"foo://bar", "net::ERR_ABORTED", "net::ERR_UNKNOWN_URL_SCHEME"},
        {"MailTo:someone@example.com", "net::ERR_ABORTED", "net::ERR_UNKNOWN_URL_SCHEME"},
        // A load of Chromium's own that was replaced by another stays aborted.
        {"http://127.0.0.1/", "net::ERR_ABORTED", "net::ERR_ABORTED"},
        {"HTTPS://example.com/", "net::ERR_ABORTED", "net::ERR_ABORTED"},
        {"file:///tmp/x.html", "net::ERR_ABORTED", "net::ERR_ABORTED"},
        {"data:text/html,x", "net::ERR_ABORTED", "net::ERR_ABORTED"},
        {"about:blank", "net::ERR_ABORTED", "net::ERR_ABORTED"},
        {"no scheme", "net::ERR_ABORTED", "net::ERR_ABORTED"},
        {"foo://bar", "net::ERR_FAILED", "net::ERR_FAILED"},
        {"foo://bar", "", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(NavigationError(test.url, test.errorText), test.error) << test.url << " " << test.errorText;
}

TEST(Input, FlagsBecomeProtocolModifiersAndButtons) {
    EXPECT_EQ(ProtocolModifiers(EVENTFLAG_ALT_DOWN | EVENTFLAG_SHIFT_DOWN), 1 | 8);
    EXPECT_EQ(ProtocolModifiers(EVENTFLAG_CONTROL_DOWN | EVENTFLAG_COMMAND_DOWN | EVENTFLAG_CAPS_LOCK_ON),
              2 | 4);
    EXPECT_EQ(ProtocolButtons(EVENTFLAG_LEFT_MOUSE_BUTTON | EVENTFLAG_MIDDLE_MOUSE_BUTTON), 1 | 4);
    EXPECT_EQ(ProtocolButtons(EVENTFLAG_RIGHT_MOUSE_BUTTON | EVENTFLAG_SHIFT_DOWN), 2);
}

TEST(Input, MouseEventsCarryPositionButtonAndWheelDirection) {
    CefMouseEvent event;
    event.x = 12;
    event.y = 34;
    event.modifiers = EVENTFLAG_RIGHT_MOUSE_BUTTON | EVENTFLAG_CONTROL_DOWN;
    const Json::Value click = MouseClickParams(event, MBT_RIGHT, true, 2);
    EXPECT_EQ(click["type"], "mouseReleased");
    EXPECT_EQ(click["button"], "right");
    EXPECT_EQ(click["x"], 12);
    EXPECT_EQ(click["clickCount"], 2);
    EXPECT_EQ(click["modifiers"], 2);
    EXPECT_EQ(MouseClickParams(event, MBT_MIDDLE, false, 0)["clickCount"], 1);
    EXPECT_EQ(MouseMoveParams(event)["button"], "right");
    EXPECT_EQ(MouseMoveParams(event)["buttons"], 2);
    const Json::Value wheel = MouseWheelParams(event, 0, 120);
    EXPECT_EQ(wheel["type"], "mouseWheel");
    EXPECT_EQ(wheel["deltaY"], -120);
}

TEST(Input, KeyEventsNameTheKeyAndCarryText) {
    CefKeyEvent enter;
    enter.windows_key_code = Vantrel::Platform::VK_RETURN;
    Json::Value params = KeyEventParams(enter);
    EXPECT_EQ(params["type"], "rawKeyDown");
    EXPECT_EQ(params["key"], "Enter");
    EXPECT_EQ(params["code"], "Enter");
    EXPECT_FALSE(params.isMember("text"));

    CefKeyEvent letter;
    letter.type = KEYEVENT_KEYUP;
    letter.windows_key_code = 'B';
    letter.modifiers = EVENTFLAG_SHIFT_DOWN;
    params = KeyEventParams(letter);
    EXPECT_EQ(params["type"], "keyUp");
    EXPECT_EQ(params["code"], "KeyB");
    EXPECT_EQ(params["key"], "B");
    EXPECT_EQ(params["modifiers"], 8);

    CefKeyEvent character;
    character.type = KEYEVENT_CHAR;
    character.windows_key_code = 0xE9;
    params = CharEventParams(character, u"\u00e9");
    EXPECT_EQ(params["type"], "char");
    EXPECT_EQ(params["text"], "\xC3\xA9");
    EXPECT_EQ(params["unmodifiedText"], "\xC3\xA9");
    EXPECT_FALSE(params.isMember("code")) << "no scan code, no code";
    character.windows_key_code = 'a';
    character.native_key_code = 0x1e0001; // the A key's scan code, as WM_CHAR's second parameter has it
    EXPECT_EQ(CharEventParams(character, u"a")["code"], "KeyA");

    CefKeyEvent keypad;
    keypad.windows_key_code = Vantrel::Platform::VK_NUMPAD0 + 7;
    keypad.modifiers = EVENTFLAG_IS_KEY_PAD;
    params = KeyEventParams(keypad);
    EXPECT_EQ(params["code"], "Numpad7");
    EXPECT_EQ(params["location"], 3);
}

// The code comes from the scan code and its extended flag, as on Windows; key from the virtual key and
// Shift/Caps Lock on a US layout; location from the code; repeat from the previous-state bit.
TEST(Input, KeyCodesComeFromTheScanCodeAndKeysFromTheVirtualKey) {
    struct Case {
        int virtualKey;
        std::uint32_t lParam;
        std::uint32_t flags;
        const char* key;
        const char* code;
        int location;
        bool repeat;
    };
    constexpr std::uint32_t Extended = 0x1000000;
    constexpr std::uint32_t Repeat = 0x40000000;
    const Case cases[] = {
        {'A', 0x1e << 16, 0, "a", "KeyA", 0, false},
        {'A', 0x1e << 16 | Repeat, EVENTFLAG_SHIFT_DOWN, "A", "KeyA", 0, true},
        {'A', 0x1e << 16, EVENTFLAG_CAPS_LOCK_ON, "A", "KeyA", 0, false},
        {'A', 0x1e << 16, EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_SHIFT_DOWN, "a", "KeyA", 0, false},
        {'1', 0x02 << 16, EVENTFLAG_SHIFT_DOWN, "!", "Digit1", 0, false},
        {0xbd, 0x0c << 16, 0, "-", "Minus", 0, false},
        {0xba, 0x27 << 16, EVENTFLAG_SHIFT_DOWN, ":", "Semicolon", 0, false},
        {0xde, 0x28 << 16, EVENTFLAG_SHIFT_DOWN, "\"", "Quote", 0, false},
        {Vantrel::Platform::VK_RETURN, 0x1c << 16 | Extended, EVENTFLAG_IS_KEY_PAD, "Enter", "NumpadEnter", 3,
         false},
        {Vantrel::Platform::VK_LEFT, 0x4b << 16 | Extended, 0, "ArrowLeft", "ArrowLeft", 0, false},
        {Vantrel::Platform::VK_LEFT, 0x4b << 16, EVENTFLAG_IS_KEY_PAD, "ArrowLeft", "Numpad4", 3, false},
        {Vantrel::Platform::VK_SHIFT, 0x36 << 16, EVENTFLAG_IS_RIGHT, "Shift", "ShiftRight", 2, false},
        {Vantrel::Platform::VK_CONTROL, 0x1d << 16, EVENTFLAG_IS_LEFT, "Control", "ControlLeft", 1, false},
        {Vantrel::Platform::VK_CONTROL, 0x1d << 16 | Extended, 0, "Control", "ControlRight", 2, false},
        {Vantrel::Platform::VK_MENU, 0x38 << 16 | Extended, 0, "Alt", "AltRight", 2, false},
        {Vantrel::Platform::VK_DELETE, 0x53 << 16 | Extended, 0, "Delete", "Delete", 0, false},
        {Vantrel::Platform::VK_BACK, 0x0e << 16, 0, "Backspace", "Backspace", 0, false},
        {0x70, 0x3b << 16, 0, "F1", "F1", 0, false},
        {0x15, 0x72 << 16 | Extended, 0, "HangulMode", "Lang1", 0, false},
        {'Q', 0, 0, "q", "KeyQ", 0, false}, // no scan code: the code follows the virtual key
        {0x1ff, 0x7f << 16, 0, "Unidentified", "", 0, false},
    };
    for (const Case& entry : cases) {
        CefKeyEvent event;
        event.windows_key_code = entry.virtualKey;
        event.native_key_code = static_cast<int>(entry.lParam);
        event.modifiers = entry.flags;
        const Json::Value params = KeyEventParams(event);
        EXPECT_EQ(params["key"].asString(), entry.key) << entry.virtualKey;
        EXPECT_EQ(params.get("code", "").asString(), entry.code) << entry.virtualKey;
        EXPECT_EQ(params["location"].asInt(), entry.location) << entry.virtualKey;
        EXPECT_EQ(params["autoRepeat"].asBool(), entry.repeat) << entry.virtualKey;
    }
}

// Character messages carry their UTF-16 unit in the key code; pairs are joined, lone halves dropped.
TEST(Input, CharacterEventsJoinSurrogatePairsAndDropLoneHalves) {
    CharacterJoiner joiner;
    const auto take = [&joiner](int unit) {
        CefKeyEvent event;
        event.type = KEYEVENT_CHAR;
        event.windows_key_code = unit;
        return joiner.Take(event);
    };
    EXPECT_EQ(take('a'), u"a");
    EXPECT_EQ(take(0xd83d), u"");
    EXPECT_EQ(take(0xde00), u"\U0001F600");
    EXPECT_EQ(take(0xde00), u""); // a low half alone
    EXPECT_EQ(take(0xd83d), u"");
    EXPECT_EQ(take('b'), u"b"); // the high half before it is dropped
    EXPECT_EQ(take(0xde00), u"");
    EXPECT_EQ(take(0), u"");
    EXPECT_EQ(take(0x10000), u""); // not a UTF-16 unit
    EXPECT_EQ(take(0xac00), u"\uac00");
}

TEST(Input, CompositionParamsCarryReplacementAndAClampedSelection) {
    Json::Value params = CompositionParams(u"\uac00\ub098", {2, 3}, {1, 1});
    EXPECT_EQ(params["selectionStart"], 1);
    EXPECT_EQ(params["selectionEnd"], 1);
    EXPECT_EQ(params["replacementStart"], 2);
    EXPECT_EQ(params["replacementEnd"], 3);
    params = CompositionParams(u"ab", InvalidRange, {5, 1});
    EXPECT_EQ(params["selectionStart"], 2);
    EXPECT_EQ(params["selectionEnd"], 2);
    EXPECT_FALSE(params.isMember("replacementStart"));
    params = CompositionParams(u"abc", InvalidRange, InvalidRange);
    EXPECT_EQ(params["selectionStart"], 3);
    EXPECT_EQ(params["selectionEnd"], 3);
}

TEST(Input, PressesCloseInTimeAndPlaceCountAsMultipleClicks) {
    struct Step {
        cef_mouse_button_type_t button;
        bool up;
        int x, y, given, ms, expected;
        const char* what;
    };
    const Step steps[] = {
        {MBT_LEFT, false, 10, 10, 1, 0, 1, "first press"},
        {MBT_LEFT, true, 10, 10, 1, 50, 1, "its release"},
        {MBT_LEFT, false, 11, 9, 1, 200, 2, "second press, close by"},
        {MBT_LEFT, true, 11, 9, 1, 250, 2, "its release"},
        {MBT_LEFT, false, 11, 9, 1, 400, 3, "third press"},
        {MBT_LEFT, false, 11, 9, 1, 1000, 1, "too late"},
        {MBT_LEFT, false, 20, 9, 1, 1100, 1, "too far"},
        {MBT_RIGHT, false, 20, 9, 1, 1200, 1, "another button"},
        {MBT_RIGHT, false, 20, 9, 2, 1300, 2, "a double-click message after a press"},
        {MBT_MIDDLE, false, 90, 90, 2, 2000, 2, "a double-click message without a press before it"},
        {MBT_MIDDLE, true, 90, 90, 1, 2050, 2, "its release"},
        {MBT_MIDDLE, false, 90, 90, 1, 2100, 3, "a press after it"},
    };
    ClickCounter counter;
    const auto start = std::chrono::steady_clock::now();
    for (const Step& step : steps)
        EXPECT_EQ(counter.Count(step.button, step.up, step.x, step.y, step.given,
                                start + std::chrono::milliseconds(step.ms)),
                  step.expected)
            << step.what << " at " << step.ms << " ms";
}

TEST(Arguments, FixedSwitchesSettingsAndOnlyTheSwitchesChromiumKnows) {
    CefSettings settings;
    settings.user_agent = "Agent/1.0";
    settings.locale = "ko-KR";
    settings.accept_language_list = "ko-KR";
    CefRefPtr<CefCommandLine> application = CefCommandLine::CreateCommandLine();
    application->InitFromString("pelto --pelto_pid=42 --use_gpu --autoplay-policy=no-user-gesture-required "
                                "--off-screen-rendering-enabled --enable-gpu --disable-gpu-compositing");
    const std::vector<std::string> arguments = ChromiumArguments(settings, *application, "/tmp/profile");
    auto has = [&arguments](const std::string& argument) {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    };
    for (const char* expected :
         {"--remote-debugging-pipe", "--no-sandbox", "--no-first-run", "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--block-new-web-contents",
          "--user-data-dir=/tmp/profile", "--user-agent=Agent/1.0", "--lang=ko-KR", "--accept-lang=ko-KR",
          "--autoplay-policy=no-user-gesture-required", "--disable-gpu-compositing", "--enable-gpu",
          "--enable-unsafe-swiftshader"})
        EXPECT_TRUE(has(expected)) << expected;
    for (const char* unexpected : {"--pelto_pid=42", "--use_gpu", "--off-screen-rendering-enabled",
                                   "--disable-gpu", "--use-angle=swiftshader"})
        EXPECT_FALSE(has(unexpected)) << unexpected;
    EXPECT_FALSE(has("--user-agent=") || has("--lang=")) << "empty settings add nothing";

    CefSettings localeOnly;
    localeOnly.locale = "fi-FI";
    const std::vector<std::string> fromLocale = ChromiumArguments(localeOnly, *application, "/tmp/profile");
    EXPECT_NE(std::find(fromLocale.begin(), fromLocale.end(), "--accept-lang=fi-FI"), fromLocale.end());
}

TEST(Arguments, WithoutTheGpuWebGlRunsOnSwiftShaderByName) {
    for (const char* line : {"pelto --pelto_pid=42 --disable-gpu --disable-gpu-compositing", "pelto"}) {
        CefRefPtr<CefCommandLine> application = CefCommandLine::CreateCommandLine();
        application->InitFromString(line);
        const std::vector<std::string> arguments = ChromiumArguments({}, *application, "/tmp/profile");
        for (const char* expected :
             {"--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"})
            EXPECT_EQ(std::count(arguments.begin(), arguments.end(), expected), 1)
                << line << ": " << expected;
        EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--enable-gpu"), 0) << line;
    }
}

// The debugging port is off unless asked for, and then on the loopback address only; the command line's
// switch, once dropped, now opens it as the setting does.
TEST(Arguments, DebuggingPortFromTheSwitchOrTheSettingOnLoopbackOnly) {
    const struct {
        std::uint16_t setting;
        const char* line;
        std::uint16_t port;
    } cases[] = {
        {0, "pelto", 0},
        {9222, "pelto", 9222},
        {0, "pelto --remote-debugging-port=9333", 9333},
        {9222, "pelto --remote-debugging-port=9333", 9333},
        {9222, "pelto --remote-debugging-port=0", 9222},
        {0, "pelto --remote-debugging-port=70000", 0},
        {0, "pelto --remote-debugging-port=abc", 0},
        {0, "pelto --remote-debugging-port", 0},
    };
    for (const auto& test : cases) {
        CefRefPtr<CefCommandLine> application = CefCommandLine::CreateCommandLine();
        application->InitFromString(test.line);
        EXPECT_EQ(ChooseDebuggingPort(test.setting, *application), test.port) << test.line;
        const std::vector<std::string> arguments = ChromiumArguments({}, *application, "/tmp/profile");
        EXPECT_TRUE(std::none_of(
            arguments.begin(), arguments.end(),
            [](const std::string& argument) { return argument.starts_with("--remote-debugging-port"); }))
            << "the switch travels only as the chosen port: " << test.line;
    }
    EXPECT_TRUE(DebuggingArguments(0).empty());
    EXPECT_EQ(
        DebuggingArguments(9222),
        (std::vector<std::string>{"--remote-debugging-port=9222", "--remote-debugging-address=127.0.0.1",
                                  "--remote-allow-origins=devtools://devtools"}));
}

// The compositor is the default when pelto picks the full Chromium itself; a configured binary, a
// transparent page or a source asked for by name keep the screencast.
TEST(FrameSourceChoice, TheCompositorUnlessSettingsRuleItOut) {
    if (!std::filesystem::exists(FullChromiumBinary))
        GTEST_SKIP() << FullChromiumBinary << " is not installed";
    Vantrel::Testing::TempDir home;
    Vantrel::Testing::ScopedEnv config("XDG_CONFIG_HOME", home.path.string());
    const struct {
        const char* settings;
        FrameSource source;
        const char* binary; // empty: the headless shell or whatever was configured
    } cases[] = {
        {"", FrameSource::Compositor, "/usr/lib/chromium/chromium"},
        {"FrameSource=compositor\n", FrameSource::Compositor, "/usr/lib/chromium/chromium"},
        {"FrameSource=screencast\n", FrameSource::Screencast, ""},
        {"FrameSource=beginframe\n", FrameSource::BeginFrame, ""},
        {"TransparentBackground=1\n", FrameSource::Screencast, ""},
        {"ChromiumPath=/opt/shell\n", FrameSource::Screencast, "/opt/shell"},
        {"ChromiumPath=/opt/chromium\nFrameSource=compositor\n", FrameSource::Compositor, "/opt/chromium"},
    };
    for (const auto& test : cases) {
        Vantrel::Testing::WriteFile(home.path / "Talvik" / "Pelto.conf", test.settings);
        const ChromiumOptions options = ChromiumOptions::FromSettings();
        EXPECT_EQ(options.frameSource, test.source) << test.settings;
        if (*test.binary)
            EXPECT_EQ(options.binary, test.binary) << test.settings;
        else
            EXPECT_NE(options.binary, FullChromiumBinary) << test.settings;
    }
}

TEST(Cookies, DeletionMatchesNameHostAndPath) {
    Json::Value hostCookie;
    hostCookie["name"] = "a";
    hostCookie["domain"] = "example.com";
    hostCookie["path"] = "/shop";
    Json::Value domainCookie = hostCookie;
    domainCookie["domain"] = ".example.com";
    struct Case {
        const Json::Value& cookie;
        std::string url;
        std::string name;
        bool matches;
    } cases[] = {
        {hostCookie, "", "", true},
        {hostCookie, "", "b", false},
        {hostCookie, "http://example.com/shop/cart?x=1", "a", true},
        {hostCookie, "http://example.com:8080/shop", "", true},
        {hostCookie, "http://example.com/", "", true},
        {hostCookie, "http://example.com/", "a", false},
        {hostCookie, "http://example.com/shopping", "a", false},
        {hostCookie, "http://other.com/shop", "a", false},
        {hostCookie, "http://www.example.com/shop", "a", false},
        {hostCookie, "http://www.example.com/shop", "", false},
        {domainCookie, "https://user@www.example.com/shop/", "a", true},
        {domainCookie, "https://example.com/shop", "", false},
        {domainCookie, "https://badexample.com/shop", "a", false},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(CookieMatches(entry.cookie, entry.url, entry.name), entry.matches)
            << entry.url << " " << entry.name;
}

TEST(PopupFeatures, GeometryComesFromTheFeaturesThePageGave) {
    struct Case {
        std::string features;
        int x, y, width, height;
        bool sized;
    } cases[] = {
        {"left=10,top=20,width=300,height=200", 10, 20, 300, 200, true},
        {"screenX=5, screenY=6 ,innerWidth=7,innerHeight=8", 5, 6, 7, 8, true},
        {"WIDTH=640", 0, 0, 640, 0, true},
        {"noopener", 0, 0, 0, 0, false},
        {"width=abc,height=,left=1x", 1, 0, 0, 0, false},
        {"width=99999999999999999999", 0, 0, 0, 0, false},
        {"", 0, 0, 0, 0, false},
    };
    for (const Case& entry : cases) {
        const CefPopupFeatures features = ParsePopupFeatures(SplitPopupFeatures(entry.features));
        EXPECT_EQ(features.x, entry.x) << entry.features;
        EXPECT_EQ(features.y, entry.y) << entry.features;
        EXPECT_EQ(features.width, entry.width) << entry.features;
        EXPECT_EQ(features.height, entry.height) << entry.features;
        EXPECT_EQ(WindowOpenDisposition(features, false),
                  entry.sized ? WOD_NEW_POPUP : WOD_NEW_FOREGROUND_TAB)
            << entry.features;
    }
    EXPECT_EQ(WindowOpenDisposition({}, true), WOD_NEW_POPUP);
    EXPECT_EQ(NavigationDisposition("newTab"), WOD_NEW_BACKGROUND_TAB);
    EXPECT_EQ(NavigationDisposition("newWindow"), WOD_NEW_WINDOW);
    EXPECT_EQ(NavigationDisposition("currentTab"), WOD_CURRENT_TAB);
    EXPECT_EQ(NavigationDisposition("download"), WOD_UNKNOWN);
}

TEST(CursorHandles, CssCursorsBecomeWindowsSystemCursorIds) {
    const std::pair<std::string, CefCursorHandle> cases[] = {
        {"default", 32512},
        {"pointer", 32649},
        {"text", 32513},
        {"wait", 32514},
        {"crosshair", 32515},
        {"nwse-resize", 32642},
        {"nesw-resize", 32643},
        {"col-resize", 32644},
        {"ns-resize", 32645},
        {"move", 32646},
        {"not-allowed", 32648},
        {"progress", 32650},
        {"help", 32651},
        {"none", 0},
        {"zoom-in", 32512},
        {"", 32512},
        {"url(\"a,b.png\") 2 2, POINTER", 32649},
        {"url(x.cur), url(y.png), text", 32513},
        {"url(x.cur)", 32512},
    };
    for (const auto& [css, handle] : cases)
        EXPECT_EQ(CursorHandleOf(css), handle) << css;
}

TEST(PageProblems, LoggedAddressesCarryNoSecretsAndStayShort) {
    EXPECT_EQ(LoggableUrl("https://user:pass@example.com/a/b?token=1#x"), "https://example.com/a/b");
    EXPECT_EQ(LoggableUrl("http://example.com/x@y"), "http://example.com/x@y");
    EXPECT_EQ(LoggableUrl("data:image/png;base64,AAAA"), "data:image/png;base64,AAAA");
    EXPECT_EQ(LoggableUrl("https://example.com/" + std::string(1000, 'a')).size(), 259u);
}

// A connection with the other end in the test's hands.
class Connection : public testing::Test {
protected:
    void SetUp() override {
        Vantrel::Platform::StreamHandle ours;
        ASSERT_FALSE(Vantrel::Platform::CreateStreamPair(ours, peer));
        connection = std::make_unique<DevToolsConnection>(std::move(ours));
        connection->SetEventHandler(
            [this](const std::string& session, const std::string& method, const Json::Value& params) {
                Json::StreamWriterBuilder compact;
                compact["indentation"] = "";
                events.push_back(session + " " + method + " " + Json::writeString(compact, params));
            });
        connection->SetFrameHandler(
            [this](const std::string& session, std::string_view image, const Json::Value& params) {
                // The image travels beside the parameters, not inside them.
                frames.push_back(session + " " + std::string(image) + " " +
                                 std::to_string(params["sessionId"].asInt()) + " " +
                                 std::to_string(params["data"].asString().size()) + " " +
                                 std::to_string(params["metadata"]["deviceWidth"].asInt()));
            });
    }

    void PeerWrites(const std::string& text) {
        ASSERT_EQ(peer.Write(text.data(), text.size()).bytes, text.size());
    }

    // The messages the connection sent, split at their NUL bytes.
    std::vector<Json::Value> PeerReads() {
        std::string text;
        char buffer[65536];
        for (;;) {
            const Vantrel::Platform::IoResult got =
                Vantrel::Platform::ReadAvailable(peer, buffer, sizeof buffer);
            if (got.error || got.bytes == 0)
                break;
            text.append(buffer, got.bytes);
        }
        std::vector<Json::Value> messages;
        for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
             start = end + 1) {
            Json::Value value;
            std::istringstream(text.substr(start, end - start)) >> value;
            messages.push_back(value);
        }
        return messages;
    }

    Vantrel::Platform::StreamHandle peer;
    std::unique_ptr<DevToolsConnection> connection;
    std::vector<std::string> events;
    std::vector<std::string> frames;
};

TEST_F(Connection, SendsNulSeparatedCommandsWithIdsAndSessions) {
    Json::Value params;
    params["url"] = "about:blank";
    const int first = connection->Send("Page.navigate", params, "S1");
    const int second = connection->Send("Browser.getVersion", Json::Value());
    connection->SendFrameAck("S1", 7);
    EXPECT_EQ(second, first + 1);
    const std::vector<Json::Value> sent = PeerReads();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["id"], first);
    EXPECT_EQ(sent[0]["method"], "Page.navigate");
    EXPECT_EQ(sent[0]["params"]["url"], "about:blank");
    EXPECT_EQ(sent[0]["sessionId"], "S1");
    EXPECT_FALSE(sent[1].isMember("sessionId"));
    EXPECT_TRUE(sent[1]["params"].isObject());
    EXPECT_EQ(sent[2]["method"], "Page.screencastFrameAck");
    EXPECT_EQ(sent[2]["params"]["sessionId"], 7);
    EXPECT_EQ(sent[2]["sessionId"], "S1");
    EXPECT_EQ(sent[2]["id"], second + 1);
}

// An event whose parameters nest `depth` arrays deep.
std::string DeepEvent(std::size_t depth) {
    return R"({"method":"Deep.event","params":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// What is not JSON, or nested past the reader's limit, is dropped; the messages around it are not.
TEST_F(Connection, DispatchesRepliesEventsAndFramesInOrderAcrossReads) {
    std::vector<std::string> replies;
    const int id =
        connection->Send("A.b", Json::Value(), "", [&](const Json::Value& result, const Json::Value& error) {
            replies.push_back(std::to_string(result["x"].asInt()) + (error.isNull() ? "" : " error"));
        });
    connection->Send("A.c", Json::Value(), "", [&](const Json::Value&, const Json::Value& error) {
        replies.push_back(error["message"].asString());
    });
    const std::string reply = R"({"id":)" + std::to_string(id) + R"(,"result":{"x":5}})";
    PeerWrites(reply.substr(0, 10));
    connection->Pump();
    EXPECT_TRUE(replies.empty());
    PeerWrites(
        reply.substr(10) + '\0' + R"({"method":"Page.loadEventFired","params":{"t":1},"sessionId":"S"})" +
        '\0' + R"({"id":)" + std::to_string(id + 1) + R"(,"error":{"code":-32000,"message":"nope"}})" + '\0' +
        R"({"method":"Page.screencastFrame","params":{"data":"QUJD","metadata":{"deviceWidth":640},)"
        R"("sessionId":3},"sessionId":"S"})" +
        '\0' + "not json" + '\0' + DeepEvent(1001) + '\0' + DeepEvent(100000) + '\0' +
        R"({"id":999,"result":{}})" + '\0' + R"({"method":"Target.targetCreated","params":{}})" + '\0');
    connection->Pump();
    EXPECT_EQ(replies, (std::vector<std::string>{"5", "nope"}));
    EXPECT_EQ(events,
              (std::vector<std::string>{"S Page.loadEventFired {\"t\":1}", " Target.targetCreated {}"}));
    EXPECT_EQ(frames, (std::vector<std::string>{"S QUJD 3 0 640"}));
}

TEST_F(Connection, CarriesAMessageLargerThanOneRead) {
    const std::string image(3 << 20, 'A');
    std::thread writer([&] {
        PeerWrites(R"({"method":"Page.screencastFrame","params":{"data":")" + image +
                   R"(","metadata":{"deviceWidth":1},"sessionId":1},"sessionId":"S"})" + '\0');
    });
    EXPECT_TRUE([&] {
        for (int i = 0; i < 2000 && frames.empty(); ++i) {
            connection->Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames.size() == 1;
    }());
    writer.join();
    EXPECT_EQ(frames.at(0), "S " + image + " 1 0 1");
}

TEST_F(Connection, EndsWhenThePeerGoesAndDropsAwaitedReplies) {
    bool replied = false;
    connection->Send("A.b", Json::Value(), "",
                     [&](const Json::Value&, const Json::Value&) { replied = true; });
    peer.Close();
    connection->Pump();
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_FALSE(replied);
    EXPECT_EQ(connection->Send("A.c", Json::Value()), 0);
}

class NoHandlers : public CefClient {
    IMPLEMENT_REFCOUNTING(NoHandlers);
};

Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    std::istringstream(text) >> value;
    return value;
}

// What a page says in its console reaches the log on one bounded line, at a level LogConf can select.
TEST(PageProblems, ConsoleMessagesAndUncaughtErrorsBecomeOneBoundedLineEach) {
    constexpr int Info = Vantrel::LogLevel::Info;
    constexpr int Verbose = Vantrel::LogLevel::Verbose;
    const std::string tooLong(1000, 'a');
    const struct {
        const char* method;
        std::string params;
        int level;
        std::string text;
    } cases[] = {
        {"Runtime.consoleAPICalled", R"({"type":"log","args":[{"type":"string","value":"hello"},
            {"type":"number","value":1,"description":"1"},{"type":"object","className":"Object",
            "description":"Object"},{"type":"boolean","value":true},{"type":"object","subtype":"null",
            "value":null},{"type":"undefined"},{"type":"number","unserializableValue":"NaN","description":"NaN"}]})",
         Verbose, "console log: hello 1 Object true null undefined NaN"},
        {"Runtime.consoleAPICalled", R"({"type":"info","args":[{"type":"string","value":"i"}]})", Verbose,
         "console info: i"},
        {"Runtime.consoleAPICalled", R"({"type":"debug","args":[]})", Verbose, "console debug: "},
        {"Runtime.consoleAPICalled", R"({"type":"warning","args":[{"type":"string","value":"careful"}]})",
         Info, "console warn: careful"},
        {"Runtime.consoleAPICalled", R"({"type":"error","args":[{"type":"string","value":"no"}]})", Info,
         "console error: no"},
        {"Runtime.consoleAPICalled", R"({"type":"assert","args":[{"type":"string","value":"x"}]})", Info,
         "console assert: x"},
        // A page cannot start a line of its own, however it breaks it.
        {"Runtime.consoleAPICalled",
         R"({"type":"log","args":[{"type":"string","value":"a\nb\rc\u2028d\u2029e\u0085f"}]})", Verbose,
         "console log: a b c d e f"},
        {"Runtime.consoleAPICalled",
         R"({"type":"log","args":[{"type":"string","value":")" + tooLong + R"("}]})", Verbose,
         "console log: " + std::string(300, 'a') + "..."},
        {"Runtime.exceptionThrown",
         R"({"exceptionDetails":{"text":"Uncaught","exception":{"description":"Error: boom\n    at x"}}})",
         Info, "uncaught exception: Error: boom     at x"},
        {"Runtime.exceptionThrown", R"({"exceptionDetails":{"text":"Uncaught SyntaxError"}})", Info,
         "uncaught exception: Uncaught SyntaxError"},
    };
    for (const auto& test : cases) {
        const std::optional<PageMessage> message = PageMessageOf(test.method, ParseJson(test.params));
        ASSERT_TRUE(message) << test.params;
        EXPECT_EQ(message->level, test.level) << test.params;
        EXPECT_EQ(message->text, test.text) << test.params;
    }
    EXPECT_FALSE(PageMessageOf("Network.loadingFailed", ParseJson("{}")));
    // However many arguments, the line stays short.
    std::string many = R"({"type":"log","args":[)";
    for (int i = 0; i < 10000; ++i)
        many += std::string(i ? "," : "") + R"({"type":"string","value":"word"})";
    EXPECT_LT(PageMessageOf("Runtime.consoleAPICalled", ParseJson(many + "]}"))->text.size(), 400u);
}

TEST(PageBindings, InstallCommandsNameTheWorldAndRunInLoadedDocumentsOnlyWhenAsked) {
    const PageBinding isolated{"report", "report('x')", "measure",
                               [](ChromiumBrowser&, const BindingCall&) {}};
    const auto fresh = PageBindings::InstallCommands(isolated, false);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0].first, "Runtime.addBinding");
    EXPECT_EQ(fresh[0].second["name"], "report");
    EXPECT_EQ(fresh[0].second["executionContextName"], "measure");
    EXPECT_EQ(fresh[1].first, "Page.addScriptToEvaluateOnNewDocument");
    EXPECT_EQ(fresh[1].second["source"], "report('x')");
    EXPECT_EQ(fresh[1].second["worldName"], "measure");
    EXPECT_FALSE(fresh[1].second.isMember("runImmediately"));
    EXPECT_TRUE(PageBindings::InstallCommands(isolated, true)[1].second["runImmediately"].asBool());

    const PageBinding pageWorld{"api", "", "", [](ChromiumBrowser&, const BindingCall&) {}};
    const auto bare = PageBindings::InstallCommands(pageWorld, false);
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_FALSE(bare[0].second.isMember("executionContextName"));

    const auto scriptAlone = PageBindings::InstallCommands({"", "run()", "", {}}, false);
    ASSERT_EQ(scriptAlone.size(), 1u);
    EXPECT_EQ(scriptAlone[0].first, "Page.addScriptToEvaluateOnNewDocument");
}

TEST(PageBindings, RefusesUnnamedDuplicateAndHandlerlessBindings) {
    PageBindings bindings;
    const PageBinding::Handler handler = [](ChromiumBrowser&, const BindingCall&) {};
    EXPECT_TRUE(bindings.Add({"a", "", "", handler}));
    EXPECT_FALSE(bindings.Add({"a", "", "w", handler}));
    EXPECT_FALSE(bindings.Add({"", "", "", handler}));
    EXPECT_FALSE(bindings.Add({"b", "", "", {}}));
    EXPECT_FALSE(bindings.Add({"", "", "", {}}));
    EXPECT_FALSE(bindings.Add({"", "run()", "", handler})) << "a handler without a name to call it";
    EXPECT_TRUE(bindings.Add({"", "run()", "", {}})) << "a script alone";
    EXPECT_EQ(bindings.All().size(), 2u);
}

// Calls are routed by binding name to their handler, with the calling frame; a call from a world the
// binding was not made for, from an unknown or a gone context, is dropped.
TEST_F(Connection, BindingCallsReachTheirHandlerOnlyFromTheirOwnWorld) {
    CefRefPtr<ChromiumBrowser> browser(
        new ChromiumBrowser(1, 0x10, new NoHandlers(), "", *connection, ChromiumOptions{}));
    std::vector<std::string> heard;
    const auto record = [&heard](const char* tag) {
        return [&heard, tag](ChromiumBrowser&, const BindingCall& call) {
            heard.push_back(std::string(tag) + " " + call.frameId + (call.mainFrame ? " main " : " sub ") +
                            std::to_string(call.contextId) + " " + call.payload);
        };
    };
    PageBindings bindings;
    ASSERT_TRUE(bindings.Add({"api", "", "", record("api")}));
    ASSERT_TRUE(bindings.Add({"ime", "", "measure", record("ime")}));
    const auto event = [&](const char* method, const std::string& params) {
        return bindings.HandleEvent("S", method, ParseJson(params), *browser, "F1");
    };
    const auto context = [&](int id, const char* frame, bool isDefault, const char* name) {
        return event("Runtime.executionContextCreated",
                     std::string(R"({"context":{"id":)") + std::to_string(id) + R"(,"name":")" + name +
                         R"(","auxData":{"frameId":")" + frame + R"(","isDefault":)" +
                         (isDefault ? "true" : "false") + "}}}");
    };
    const auto call = [&](const char* name, int id, const char* payload) {
        return event("Runtime.bindingCalled", std::string(R"({"name":")") + name + R"(","payload":")" +
                                                  payload + R"(","executionContextId":)" +
                                                  std::to_string(id) + "}");
    };
    EXPECT_TRUE(context(1, "F1", true, ""));
    EXPECT_TRUE(context(2, "F1", false, "measure"));
    EXPECT_TRUE(context(3, "F2", true, ""));
    EXPECT_TRUE(call("api", 1, "one"));
    EXPECT_TRUE(call("ime", 2, "two"));
    EXPECT_TRUE(call("api", 3, "three"));
    EXPECT_TRUE(call("ime", 1, "page pretends")); // the page's world
    EXPECT_TRUE(call("api", 2, "wrong world"));
    EXPECT_TRUE(call("api", 9, "unknown context"));
    EXPECT_TRUE(call("nobody", 1, "unknown binding"));
    EXPECT_TRUE(event("Runtime.executionContextDestroyed", R"({"executionContextId":3})"));
    EXPECT_TRUE(call("api", 3, "gone"));
    EXPECT_TRUE(event("Runtime.executionContextsCleared", "{}"));
    EXPECT_TRUE(call("api", 1, "cleared"));
    EXPECT_FALSE(event("Page.loadEventFired", "{}"));
    EXPECT_EQ(heard,
              (std::vector<std::string>{"api F1 main 1 one", "ime F1 main 2 two", "api F2 sub 3 three"}));
    browser->Detach();
}

// Context ids count per session: a frame in a process of its own has contexts whose ids the page's also
// uses; a frame's current document is its newest context, whichever session made it.
TEST_F(Connection, ScriptContextsAreKeptPerSession) {
    CefRefPtr<ChromiumBrowser> browser(
        new ChromiumBrowser(1, 0x10, new NoHandlers(), "", *connection, ChromiumOptions{}));
    std::vector<std::string> heard;
    PageBindings bindings;
    ASSERT_TRUE(bindings.Add({"api", "", "", [&heard](ChromiumBrowser&, const BindingCall& call) {
                                  heard.push_back(call.sessionId + " " + call.frameId + " " +
                                                  std::to_string(call.contextId));
                              }}));
    const auto context = [&](const char* session, int id, const char* frame) {
        bindings.HandleEvent(session, "Runtime.executionContextCreated",
                             ParseJson(std::string(R"({"context":{"id":)") + std::to_string(id) +
                                       R"(,"auxData":{"isDefault":true,"frameId":")" + frame + R"("}}})"),
                             *browser, "MAIN");
    };
    const auto call = [&](const char* session, int id) {
        bindings.HandleEvent(
            session, "Runtime.bindingCalled",
            ParseJson(R"({"name":"api","payload":"","executionContextId":)" + std::to_string(id) + "}"),
            *browser, "MAIN");
    };
    context("PAGE", 1, "MAIN");
    context("PAGE", 2, "SUB");
    context("CHILD", 1, "SUB"); // the frame moved into a process of its own
    call("PAGE", 1);
    call("CHILD", 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"PAGE MAIN 1", "CHILD SUB 1"}));
    EXPECT_EQ(bindings.DefaultContext("SUB").sessionId, "CHILD");
    EXPECT_EQ(bindings.DefaultContext("SUB").id, 1);
    bindings.HandleEvent("CHILD", "Runtime.executionContextCreated",
                         ParseJson(R"({"context":{"id":2,"name":"w","auxData":{"frameId":"SUB"}}})"),
                         *browser, "MAIN");
    bindings.HandleEvent("PAGE", "Runtime.executionContextCreated",
                         ParseJson(R"({"context":{"id":3,"name":"w","auxData":{"frameId":"MAIN"}}})"),
                         *browser, "MAIN");
    std::vector<std::string> world;
    for (const ScriptContext& found : bindings.WorldContexts("w"))
        world.push_back(found.sessionId + " " + std::to_string(found.id));
    EXPECT_EQ(world, (std::vector<std::string>{"CHILD 2", "PAGE 3"})) << "every frame's, in every session";
    EXPECT_TRUE(bindings.WorldContexts("").empty()) << "the page's own world is not an isolated one";
    bindings.ForgetSession("CHILD");
    EXPECT_EQ(bindings.DefaultContext("SUB").sessionId, "PAGE");
    EXPECT_EQ(bindings.DefaultContext("SUB").id, 2);
    bindings.HandleEvent("PAGE", "Runtime.executionContextsCleared", Json::objectValue, *browser, "MAIN");
    EXPECT_EQ(bindings.DefaultContext("MAIN").id, 0);
    browser->Detach();
}

TEST(CallBudget, AdmitsCallsAndBytesUpToItsLimitsEachSecond) {
    using namespace std::chrono_literals;
    const CallBudget::Clock::time_point start{};
    struct Step {
        std::chrono::milliseconds at;
        std::size_t bytes;
        bool admitted;
        bool firstRefusal;
    };
    // At most 3 calls and 100 bytes a second; a call over the byte limit alone goes as the first of its
    // second.
    const Step steps[] = {
        {1000ms, 60, true, false},  {1100ms, 30, true, false}, {1200ms, 20, false, true},
        {1300ms, 10, true, false},  {1400ms, 1, false, false}, {1999ms, 1, false, false},
        {2000ms, 500, true, false}, {2100ms, 1, false, true},  {3000ms, 1, true, false},
        {3100ms, 1, true, false},   {3200ms, 1, true, false},  {3300ms, 1, false, true},
    };
    CallBudget budget(3, 100);
    for (const Step& step : steps) {
        EXPECT_EQ(budget.Admit(step.bytes, start + step.at), step.admitted) << step.at.count();
        if (!step.admitted) {
            EXPECT_EQ(budget.FirstRefusalOfWindow(), step.firstRefusal) << step.at.count();
        }
    }
}

} // namespace
