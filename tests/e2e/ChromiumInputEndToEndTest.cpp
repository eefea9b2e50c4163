// A page used through the host protocol as a Windows game would use it: mouse, keyboard and IME messages
// from the SDK, through pelto, into Chromium. The page tells what it saw by changing its address's
// fragment, which reaches the host as address-change events.
#include "PeltoHost.h"
#include "WindowsKeyboard.h"

#include "wire/SerializedRecords.h"

#include <fstream>

namespace Vantrel::Testing {
namespace {

using namespace Platform;

constexpr char ChromiumBinary[] = "/usr/lib/chromium/chromium-headless-shell";

// The input's box is (20, 30) to (320, 70), the link's (200, 100) to (300, 140); the word "beta" lies at
// x 106 to 164 of the line at y 160.
constexpr char InputPage[] = R"(<!doctype html><meta charset="utf-8">
<style>
  body { margin: 0; font: 16px sans-serif; }
  #field { position: absolute; left: 20px; top: 30px; width: 300px; height: 40px; box-sizing: border-box;
           font: 20px sans-serif; }
  #go { position: absolute; left: 20px; top: 100px; width: 120px; height: 40px; }
  #words { position: absolute; left: 20px; top: 160px; margin: 0; font: 24px monospace; }
  #tall { height: 5000px; }
  #link { position: absolute; left: 200px; top: 100px; width: 100px; height: 40px; }
</style>
<input id="field"><button id="go">Go</button><a id="link" href="#linked">link</a><p id="words">alpha beta gamma</p><div id="tall"></div>
<script>
  const report = text => { location.hash = encodeURIComponent(text); };
  const keys = [];
  field.addEventListener('input', () => report('value=' + field.value));
  go.addEventListener('click', event => report('click ctrl=' + event.ctrlKey + ' shift=' + event.shiftKey));
  words.addEventListener('dblclick', () => report('selected=' + getSelection().toString()));
  addEventListener('scroll', () => report('scrolled=' + (scrollY > 0)));
  addEventListener('contextmenu', event => report('contextmenu at ' + event.clientX + ',' + event.clientY));
  addEventListener('keydown', event => {
    if (event.key === 'F9') report('keys=' + keys.join(' '));
    else keys.push([event.key, event.code, event.keyCode, event.location, event.repeat].join('/'));
  });
</script>
)";

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

class ChromiumInputEndToEnd : public PeltoHost {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(ChromiumBinary))
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        StartPelto({"--pelto_engine=chromium"});
        const std::filesystem::path page = home / "input.html";
        std::ofstream(page) << InputPage;
        url = "file://" + page.string();
        ASSERT_FALSE(connection->CreateBrowser(1, url, 400, 300, {}));
        const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
        ASSERT_TRUE(created.success);
        window = created.hwnd;
        WaitFor<Pelto::OnLoadEndEventData>(30s);
    }

    /// Waits for the page to report `expected`; keeps the composition-range events that come meanwhile.
    bool PageReports(const std::string& expected, std::chrono::milliseconds timeout = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<Sdk::RawEvent> raw = connection->ReadEvent(100ms);
            std::optional<Sdk::Event> event = raw ? Sdk::DecodeEvent(*raw) : std::nullopt;
            if (!event)
                continue;
            if (const auto* range = std::get_if<Sdk::ImeCompositionRangeChangedEvent>(&*event))
                compositionRanges.push_back(*range);
            const auto* address = std::get_if<Pelto::OnAddressChangeEventData>(&*event);
            if (!address)
                continue;
            const std::size_t hash = address->url.find('#');
            lastReport = hash == std::string::npos ? "" : PercentDecoded(address->url.substr(hash + 1));
            if (lastReport == expected)
                return true;
        }
        return false;
    }

    std::string url;
    std::uint64_t window = 0;
    std::string lastReport;
    std::vector<Sdk::ImeCompositionRangeChangedEvent> compositionRanges;
};

TEST_F(ChromiumInputEndToEnd, ClicksReachButtonsWithTheirModifiers) {
    Click(*connection, window, 60, 120);
    EXPECT_TRUE(PageReports("click ctrl=false shift=false")) << lastReport;
    WithModifier(*connection, window, VK_CONTROL, 0x1d,
                 [&] { Click(*connection, window, 60, 120, MK_CONTROL); });
    EXPECT_TRUE(PageReports("click ctrl=true shift=false")) << lastReport;
}

// No menu of Chromium's own is ever shown, but the page hears the right click as in a browser.
TEST_F(ChromiumInputEndToEnd, RightClickFiresThePagesContextMenuEvent) {
    connection->WinMsg(window, WM_MOUSEMOVE, 0, MousePosition(200, 250));
    connection->WinMsg(window, WM_RBUTTONDOWN, MK_RBUTTON, MousePosition(200, 250));
    connection->WinMsg(window, WM_RBUTTONUP, 0, MousePosition(200, 250));
    EXPECT_TRUE(PageReports("contextmenu at 200,250")) << lastReport;
}

// The cursor the page wants under the mouse reaches the host as Windows system cursor ids.
TEST_F(ChromiumInputEndToEnd, HoveringChangesTheHostsCursor) {
    const auto cursorAt = [&](int x, int y, std::uint64_t expected) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        std::vector<std::uint64_t> cursors;
        while (std::chrono::steady_clock::now() < deadline) {
            // Moves again until the page has seen one, as its script may still be starting.
            connection->WinMsg(window, WM_MOUSEMOVE, 0, MousePosition(x, y));
            const auto until = std::chrono::steady_clock::now() + 200ms;
            while (std::chrono::steady_clock::now() < until) {
                std::optional<Sdk::RawEvent> raw = connection->ReadEvent(50ms);
                std::optional<Sdk::Event> event = raw ? Sdk::DecodeEvent(*raw) : std::nullopt;
                const auto* change = event ? std::get_if<Pelto::OnCursorChangeEventData>(&*event) : nullptr;
                if (!change)
                    continue;
                EXPECT_EQ(change->hwnd, window);
                cursors.push_back(change->cursor);
                if (change->cursor == expected)
                    return true;
            }
        }
        ADD_FAILURE() << "cursors seen: " << testing::PrintToString(cursors);
        return false;
    };
    EXPECT_TRUE(cursorAt(250, 120, IDC_HAND)) << "over the link";
    EXPECT_TRUE(cursorAt(350, 250, IDC_ARROW)) << "off the link";
    EXPECT_TRUE(cursorAt(100, 50, IDC_IBEAM)) << "over the text field";
    EXPECT_TRUE(cursorAt(250, 120, IDC_HAND)) << "back over the link";
}

TEST_F(ChromiumInputEndToEnd, TypedTextAppearsExactlyAndEditingKeysWork) {
    Click(*connection, window, 100, 50);
    TypeText(*connection, window, "Hello, World! 123 (a+b)=\"x\"; ~_?");
    EXPECT_TRUE(PageReports("value=Hello, World! 123 (a+b)=\"x\"; ~_?")) << lastReport;
    // Backspace sends its own character message (8), which types nothing.
    PressKey(*connection, window, VK_BACK, 0x0e, 8);
    PressKey(*connection, window, VK_BACK, 0x0e, 8);
    TypeText(*connection, window, "!");
    EXPECT_TRUE(PageReports("value=Hello, World! 123 (a+b)=\"x\"; ~!")) << lastReport;
    // Left arrow and Delete of the separate block (extended keys), then Home.
    PressKey(*connection, window, VK_LEFT, 0x4b, 0, true);
    PressKey(*connection, window, VK_DELETE, 0x53, 0, true);
    EXPECT_TRUE(PageReports("value=Hello, World! 123 (a+b)=\"x\"; ~")) << lastReport;
    PressKey(*connection, window, VK_HOME, 0x47, 0, true);
    TypeText(*connection, window, "<");
    EXPECT_TRUE(PageReports("value=<Hello, World! 123 (a+b)=\"x\"; ~")) << lastReport;
    // Ctrl+A selects everything, so typing replaces it.
    PressControl(*connection, window, 'a');
    TypeText(*connection, window, "new");
    EXPECT_TRUE(PageReports("value=new")) << lastReport;
    // Shift+Left selects the last letter; Ctrl+C copies it, End and Ctrl+V paste it after.
    WithModifier(*connection, window, VK_SHIFT, 0x2a,
                 [&] { PressKey(*connection, window, VK_LEFT, 0x4b, 0, true); });
    PressControl(*connection, window, 'c');
    PressKey(*connection, window, VK_END, 0x4f, 0, true);
    PressControl(*connection, window, 'v');
    EXPECT_TRUE(PageReports("value=neww")) << lastReport;
}

// The page sees key, code, keyCode, location and repeat as a desktop Chromium on Windows reports them.
TEST_F(ChromiumInputEndToEnd, KeysCarryTheirDomNames) {
    Click(*connection, window, 100, 50);
    TypeText(*connection, window, "a!");
    PressKey(*connection, window, VK_RETURN, 0x1c, '\r', true);                             // keypad Enter
    PressKey(*connection, window, VK_CONTROL, 0x1d, 0, true);                               // right Ctrl
    connection->WinMsg(window, WM_KEYDOWN, 'Q', KeyMessageParam(0x10, false) | 0x40000000); // auto-repeat
    connection->WinMsg(window, WM_KEYUP, 'Q', KeyMessageParam(0x10, true));
    PressKey(*connection, window, 0x78, 0x43); // F9: the page reports
    EXPECT_TRUE(PageReports("keys=a/KeyA/65/0/false Shift/ShiftLeft/16/1/false !/Digit1/49/0/false "
                            "Enter/NumpadEnter/13/3/false Control/ControlRight/17/2/false q/KeyQ/81/0/true"))
        << lastReport;
}

TEST_F(ChromiumInputEndToEnd, WheelScrollsAndDoubleClickSelectsAWord) {
    connection->WinMsg(window, WM_MOUSEWHEEL, std::uint64_t(0xff88) << 16, MousePosition(200, 200));
    EXPECT_TRUE(PageReports("scrolled=true")) << lastReport;
    connection->WinMsg(window, WM_MOUSEWHEEL, std::uint64_t(120 * 40) << 16, MousePosition(200, 200));
    EXPECT_TRUE(PageReports("scrolled=false")) << lastReport;
    Click(*connection, window, 135, 172);
    Click(*connection, window, 135, 172);
    EXPECT_TRUE(PageReports("selected=beta")) << lastReport;
}

// A Korean word composed in steps, as a Windows IME reports it, and committed; each step's composed
// characters are reported to the host with one box each, inside the field.
TEST_F(ChromiumInputEndToEnd, KoreanCompositionIsTypedAndItsPlaceReported) {
    Click(*connection, window, 100, 50);
    TypeText(*connection, window, "a");
    EXPECT_TRUE(PageReports("value=a")) << lastReport;
    const std::u16string steps[] = {u"\u314e",       u"\ud558",       u"\ud55c",
                                    u"\ud55c\u3131", u"\ud55c\uadf8", u"\ud55c\uae00"};
    for (const std::u16string& step : steps) {
        const auto length = static_cast<std::int32_t>(step.size());
        connection->ImeSetComposition(window, step, {{{0, length}, 0xff000000, 0, 0}}, {-1, -1},
                                      {length, length});
    }
    EXPECT_TRUE(PageReports("value=a\ud55c\uae00")) << lastReport;
    connection->ImeCommitText(window, u"\ud55c\uae00", {-1, -1}, 0);
    TypeText(*connection, window, "b");
    EXPECT_TRUE(PageReports("value=a\ud55c\uae00b")) << lastReport;
    const auto twoCharacters =
        std::find_if(compositionRanges.rbegin(), compositionRanges.rend(),
                     [](const auto& range) { return range.characterBounds.size() == 2; });
    ASSERT_NE(twoCharacters, compositionRanges.rend()) << compositionRanges.size() << " range events";
    EXPECT_EQ(twoCharacters->hwnd, window);
    EXPECT_EQ(twoCharacters->selectedRange, (Pelto::Range{1, 3}));
    for (const Pelto::Rect& box : twoCharacters->characterBounds) {
        EXPECT_GE(box.x, 20);
        EXPECT_LE(box.x + box.width, 320);
        EXPECT_GE(box.y, 30);
        EXPECT_LE(box.y + box.height, 70);
        EXPECT_GT(box.width, 0);
    }
    EXPECT_LT(twoCharacters->characterBounds[0].x, twoCharacters->characterBounds[1].x);
    EXPECT_TRUE(std::any_of(compositionRanges.begin(), compositionRanges.end(), [](const auto& range) {
        return range.selectedRange == Pelto::Range{-1, -1};
    })) << "the end of the composition";
}

// Nothing a host sends wedges the page: it still takes typing afterwards.
TEST_F(ChromiumInputEndToEnd, BadInputNeitherCrashesNorWedgesThePage) {
    Click(*connection, window, 100, 50);
    connection->WinMsg(window + 1, WM_LBUTTONDOWN, MK_LBUTTON, MousePosition(1, 1)); // unknown window
    connection->WinMsg(window, WM_MOUSEMOVE, 0, MousePosition(-30000, 30000));
    connection->WinMsg(window, WM_LBUTTONUP, 0, MousePosition(32767, -32768)); // a lone release, far away
    connection->WinMsg(window, WM_MOUSEWHEEL, std::uint64_t(0x8000) << 16, MousePosition(100, 100));
    connection->WinMsg(window, WM_MOUSEWHEEL, std::uint64_t(0x7fff) << 16, MousePosition(100, 100));
    connection->WinMsg(window, WM_KEYDOWN, 0x1ff, KeyMessageParam(0x1e, false));
    connection->WinMsg(window, WM_KEYUP, 0xffffffffffull, KeyMessageParam(0x1e, true));
    connection->WinMsg(window, WM_KEYUP, 'Z', KeyMessageParam(0x2c, true)); // a lone key-up
    connection->WinMsg(window, WM_CHAR, 0xd83d, KeyMessageParam(0, false)); // a lone high half ...
    connection->WinMsg(window, WM_CHAR, 'x', KeyMessageParam(0x2d, false)); // ... dropped before 'x'
    connection->WinMsg(window, WM_CHAR, 0xde00, KeyMessageParam(0, false)); // a lone low half
    connection->WinMsg(window, WM_CHAR, 0xd83d, KeyMessageParam(0, false)); // a pair
    connection->WinMsg(window, WM_CHAR, 0xde00, KeyMessageParam(0, false));
    connection->WinMsg(window, WM_CHAR, 0x12345678, KeyMessageParam(0, false));
    EXPECT_TRUE(PageReports("value=x\U0001F600")) << lastReport;
    // A composition far longer than any IME makes is refused, with a warning.
    const std::u16string longText(10000, u'\uac00');
    connection->ImeSetComposition(window, longText, {}, {-1, -1}, {10000, 10000});
    connection->ImeCancelComposition(window);
    std::vector<Pelto::CompositionUnderline> underlines(10000, {{0, 1}, 0, 0, 1});
    connection->ImeSetComposition(window, u"\uac00", underlines, {-1, -1}, {1, 1});
    connection->ImeFinishComposition(window, false);
    EXPECT_TRUE(PageReports("value=x\U0001F600\uac00")) << lastReport;
    TypeText(*connection, window, "ok");
    EXPECT_TRUE(PageReports("value=x\U0001F600\uac00ok")) << lastReport;
    EXPECT_TRUE(WaitForLog("a composition of 10000 characters refused"));
}

} // namespace
} // namespace Vantrel::Testing
