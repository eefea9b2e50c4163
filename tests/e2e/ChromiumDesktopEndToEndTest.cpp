// Pages used through pelto as a player uses them, compared with what a desktop Chromium does: select lists
// and colour choosers, hover, double clicks, cursors, key codes, IME range reports and the last frame after
// scrolling. Each test checks the page's own state (read with the host's script command) and the texture's
// pixels. One pelto serves the suite; each test opens browsers of its own on it.
#include "PeltoHost.h"
#include "WindowsKeyboard.h"

#include <cstdio>
#include <functional>
#include <map>

namespace Vantrel::Testing {
namespace {

using namespace Platform;

constexpr char ChromiumBinary[] = "/usr/lib/chromium/chromium-headless-shell";

struct Bgra {
    int blue, green, red;
};

// Frames are compressed on their way out of Chromium, so colours are compared with some slack.
bool Near(Bgra actual, Bgra expected) {
    return std::abs(actual.blue - expected.blue) < 40 && std::abs(actual.green - expected.green) < 40 &&
           std::abs(actual.red - expected.red) < 40;
}

std::ostream& operator<<(std::ostream& out, Bgra colour) {
    return out << "rgb(" << colour.red << "," << colour.green << "," << colour.blue << ")";
}

constexpr Bgra Green{0, 128, 0};
constexpr Bgra White{255, 255, 255};

// A pelto on Chromium and what it has told its host.
class PeltoSession {
public:
    explicit PeltoSession(const std::string& name, const std::string& settings = "") {
        home = std::filesystem::temp_directory_path() /
               ("pelto-e2e-" + std::to_string(Sdk::PeltoProcess::CurrentProcessId()) + "-" + name);
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "logs");
        std::filesystem::create_directories(home / "config" / "Talvik");
        std::ofstream(home / "config" / "Talvik" / "Pelto.conf")
            << "LogConf=0x10006\nLogFilePath=" << (home / "logs").string() << "\n"
            << settings;
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        started = !Sdk::PeltoProcess::Start(PELTO_BINARY, {"--pelto_engine=chromium"}, pelto) &&
                  !Sdk::PeltoConnection::Connect(pelto.ProcessId(), 10s, connection);
    }

    ~PeltoSession() {
        if (pelto.ProcessId() && !pelto.WaitForExit(0ms)) {
            if (connection)
                connection->TerminateApp();
            if (!pelto.WaitForExit(15s))
                pelto.Kill();
        }
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    /// Reads events until `done` holds; false when `timeout` ran out first.
    bool ReadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::optional<Sdk::RawEvent> raw = connection->ReadEvent(50ms);
            std::optional<Sdk::Event> event = raw ? Sdk::DecodeEvent(*raw) : std::nullopt;
            if (!event)
                continue;
            if (const auto* created = std::get_if<Pelto::OnAfterCreatedEventData>(&*event))
                createdByRequest[created->requestId] = *created;
            else if (const auto* loaded = std::get_if<Pelto::OnLoadEndEventData>(&*event))
                ++loadEnds[loaded->hwnd];
            else if (const auto* result = std::get_if<Pelto::ExecuteJavaScriptResultEventData>(&*event))
                results[result->requestId] = *result;
            else if (const auto* cursor = std::get_if<Pelto::OnCursorChangeEventData>(&*event))
                cursors[cursor->hwnd].push_back(cursor->cursor);
            else if (const auto* range = std::get_if<Sdk::ImeCompositionRangeChangedEvent>(&*event))
                ranges[range->hwnd].push_back(*range);
        }
        return true;
    }

    std::string Log() const {
        std::ifstream file(home / "logs" / "Pelto.log");
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path home;
    Sdk::PeltoProcess pelto;
    std::unique_ptr<Sdk::PeltoConnection> connection;
    bool started = false;
    std::int32_t nextRequest = 1000;
    std::map<std::int32_t, Pelto::OnAfterCreatedEventData> createdByRequest;
    std::map<std::uint64_t, int> loadEnds;
    std::map<std::int32_t, Pelto::ExecuteJavaScriptResultEventData> results;
    std::map<std::uint64_t, std::vector<std::uint64_t>> cursors;
    std::map<std::uint64_t, std::vector<Sdk::ImeCompositionRangeChangedEvent>> ranges;
};

// A browser on a page of the test's own, with its texture.
class TestPage {
public:
    TestPage(PeltoSession& owner, const std::string& name, const std::string& html, int width = 400,
             int height = 300)
        : session(owner) {
        const std::filesystem::path file = session.home / (name + ".html");
        std::ofstream(file) << html;
        url = "file://" + file.string();
        const std::int32_t request = session.nextRequest++;
        EXPECT_FALSE(session.connection->CreateBrowser(request, url, width, height, {}));
        EXPECT_TRUE(session.ReadUntil([&] { return session.createdByRequest.contains(request); }, 30s));
        const Pelto::OnAfterCreatedEventData created = session.createdByRequest[request];
        EXPECT_TRUE(created.success);
        window = created.hwnd;
        EXPECT_TRUE(session.ReadUntil([&] { return session.loadEnds[window] > 0; }, 30s));
        EXPECT_FALSE(Sdk::SharedTexture::Open(created.textureInfo.sharedHandle, texture));
        pixels.resize(std::size_t{texture.Width()} * texture.Height());
    }

    ~TestPage() { session.connection->StopBrowser(window); }

    /// The value of a script expression in the page, as text.
    std::string Eval(const std::string& expression) {
        const std::int32_t request = session.nextRequest++;
        // An empty text comes back as the number 0, so every answer starts with a mark.
        EXPECT_FALSE(session.connection->ExecuteJavaScript(window, request, "'=' + (" + expression + ")"));
        if (!session.ReadUntil([&] { return session.results.contains(request); }))
            return "(no answer)";
        const std::string text = session.results[request].result;
        return text.starts_with("=") ? text.substr(1) : "(failed: " + text + ")";
    }

    /// Whether `expression` comes to have the value `expected` within `timeout`.
    bool Becomes(const std::string& expression, const std::string& expected,
                 std::chrono::milliseconds timeout = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            last = Eval(expression);
            if (last == expected)
                return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    /// The texture's pixel at (x, y) now.
    Bgra Pixel(int x, int y) {
        std::uint64_t frame = 0;
        if (texture.FrameNumber() == 0 ||
            texture.CopyFrame(std::as_writable_bytes(std::span(pixels)), texture.Width() * 4u, frame))
            return {-1, -1, -1};
        const std::uint32_t pixel = pixels[std::size_t(y) * texture.Width() + std::size_t(x)];
        return {int(pixel & 0xff), int((pixel >> 8) & 0xff), int((pixel >> 16) & 0xff)};
    }

    /// Whether the texture comes to show `expected` (or, with `near` false, anything but it) at (x, y).
    bool Shows(int x, int y, Bgra expected, bool near = true, std::chrono::milliseconds timeout = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            shown = Pixel(x, y);
            if (Near(shown, expected) == near)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    /// Whether the texture comes to show text (dark pixels) in the box from (left, top) to (right, bottom).
    bool ShowsInk(int left, int top, int right, int bottom, std::chrono::milliseconds timeout = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    if (const Bgra colour = Pixel(x, y);
                        colour.red >= 0 && colour.red < 100 && colour.green < 100 && colour.blue < 100)
                        return true;
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    void Message(std::uint32_t message, std::uint64_t first, int x, int y) {
        session.connection->WinMsg(window, message, first, MousePosition(x, y));
    }

    void Click(int x, int y) { Testing::Click(*session.connection, window, x, y); }

    PeltoSession& session;
    std::string url;
    std::uint64_t window = 0;
    Sdk::SharedTexture texture;
    std::vector<std::uint32_t> pixels;
    std::string last;
    Bgra shown{};
};

class ChromiumDesktop : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::filesystem::exists(ChromiumBinary))
            session = std::make_unique<PeltoSession>("desktop");
    }

    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override {
        if (!session)
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        ASSERT_TRUE(session->started);
    }

    void TearDown() override {
        if (HasFailure() && session)
            std::cout << "pelto's log:\n" << session->Log();
    }

    static std::unique_ptr<PeltoSession> session;
};

std::unique_ptr<PeltoSession> ChromiumDesktop::session;

// Select lists and pickers drawn by the page itself serve the frame sources that show no popup of
// Chromium's own (the compositor shows Chromium's): their tests run on the screencast.
class ChromiumPagePickers : public ChromiumDesktop {
protected:
    static void SetUpTestSuite() {
        if (std::filesystem::exists(ChromiumBinary))
            session = std::make_unique<PeltoSession>("pickers", "FrameSource=screencast\n");
    }
};

// The page's background is green, so whatever a picker draws over it shows in the texture.
constexpr char SelectPage[] = R"(<!doctype html><meta charset="utf-8">
<body style="margin:0;background:rgb(0,128,0);font:16px sans-serif">
<select id="menu" style="appearance:none;position:absolute;left:20px;top:20px;width:150px;height:28px;
  padding:4px;border:1px solid #000;background:#fff;font:16px sans-serif">
  <option>One</option><option>Two</option><option>Three</option><option>Four</option></select>
<select id="box" size="4" style="position:absolute;left:220px;top:20px;font:16px sans-serif">
  <option>a</option><option selected>b</option><option>c</option><option>d</option><option>e</option></select>
<script>
  var seen = [];
  menu.addEventListener('input', () => seen.push('input ' + menu.value));
  menu.addEventListener('change', () => seen.push('change ' + menu.value));
  for (const type of ['mousedown', 'click']) addEventListener(type, e => seen.push(type + ' ' + e.target.id));
</script>)";

// A Bootstrap .form-select (appearance: none) opens a list the texture shows, and a click on an option
// chooses it; the page hears of the choice as from Chromium's own list, and nothing of the list's clicks.
TEST_F(ChromiumPagePickers, SelectWithoutAppearanceOpensAVisibleListAndTakesAClick) {
    TestPage page(*session, "select-menu", SelectPage);
    // The list's rows lie below the select (bottom 48), about 21 pixels each; (165, 101) is in the third
    // row's empty right end.
    ASSERT_TRUE(page.Shows(165, 101, Green)) << page.shown;
    page.Click(60, 35);
    ASSERT_TRUE(page.Becomes("document.querySelectorAll('pelto-picker').length", "1")) << page.last;
    EXPECT_TRUE(page.Shows(165, 101, White)) << "the open list, seen " << page.shown;
    page.Click(60, 101);
    EXPECT_TRUE(page.Becomes("menu.value", "Three")) << page.last;
    EXPECT_EQ(page.Eval("seen.join()"), "mousedown menu,click menu,input Three,change Three");
    EXPECT_EQ(page.Eval("document.querySelectorAll('pelto-picker').length"), "0");
    EXPECT_TRUE(page.Shows(165, 101, Green)) << "the list closed, seen " << page.shown;
    // By keyboard: Space opens the list, ArrowDown and Enter choose the next option.
    PressKey(*session->connection, page.window, VK_SPACE, 0x39, u' ');
    ASSERT_TRUE(page.Becomes("document.querySelectorAll('pelto-picker').length", "1")) << page.last;
    PressKey(*session->connection, page.window, VK_DOWN, 0x50, 0, true);
    PressKey(*session->connection, page.window, VK_RETURN, 0x1c, u'\r');
    EXPECT_TRUE(page.Becomes("menu.value + ' ' + document.querySelectorAll('pelto-picker').length", "Four 0"))
        << page.last;
}

// A list box is drawn by the page itself and keeps Chromium's keys: ArrowDown selects the next option and
// Enter keeps it.
TEST_F(ChromiumPagePickers, ListBoxTakesArrowKeysAndEnter) {
    TestPage page(*session, "select-box", SelectPage);
    const int rowHeight = std::stoi(page.Eval("Math.round(box.options[0].getBoundingClientRect().height)"));
    const int top = std::stoi(page.Eval("Math.round(box.options[0].getBoundingClientRect().top)"));
    const auto rowMiddle = [&](int row) { return top + row * rowHeight + rowHeight / 2; };
    page.Click(226, rowMiddle(1));
    ASSERT_TRUE(page.Becomes("box.value + (document.activeElement === box)", "btrue")) << page.last;
    PressKey(*session->connection, page.window, VK_DOWN, 0x50, 0, true);
    EXPECT_TRUE(page.Becomes("box.value", "c")) << page.last;
    PressKey(*session->connection, page.window, VK_RETURN, 0x1c, u'\r');
    EXPECT_EQ(page.Eval("box.value"), "c");
    EXPECT_EQ(page.Eval("document.querySelectorAll('pelto-picker').length"), "0");
    // The chosen row is marked in the texture; the others are not.
    EXPECT_TRUE(page.Shows(226, rowMiddle(2), White, false)) << page.shown;
    EXPECT_TRUE(page.Shows(226, rowMiddle(0), White)) << page.shown;
}

// Element boxes as "id:x,y,width,height;" for every element with an id, written into the page's body.
constexpr char LayoutPage[] = R"HTML(<!doctype html><meta charset="utf-8">
<body style="margin:8px;font:16px sans-serif">
<select id="plain"><option>Short</option><option>A much longer option</option></select>
<select id="bare" style="appearance:none;background:rgb(255,0,0)"><option>x</option><option>yyyyyy</option></select>
<select id="bootstrap" class="form-select" style="display:block;width:100%;padding:6px 36px 6px 12px;
  appearance:none;border:1px solid #dee2e6;border-radius:6px"><option>Open this select menu</option>
  <option>One</option></select>
<select id="box" size="4"><option>a</option><option>b</option></select>
<select id="many" multiple><option>m</option><option>n</option></select>
<input id="date" type="date"><input id="colour" type="color"><p id="after">after</p>
<script>
  document.body.dataset.boxes = [...document.querySelectorAll('[id]')].map(e => {
    const r = e.getBoundingClientRect();
    return e.id + ':' + [r.x, r.y, r.width, r.height].join(',');
  }).join(';');
</script>)HTML";

// The layout plain Chromium gives the page, from its --dump-dom output.
std::string PlainChromiumBoxes(const std::filesystem::path& page, const std::filesystem::path& profile) {
    const std::string command =
        std::string(ChromiumBinary) +
        " --no-sandbox --headless --dump-dom --window-size=400,300 --user-data-dir=" + profile.string() +
        " file://" + page.string() + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, read);
        pclose(pipe);
    }
    const std::string attribute = "data-boxes=\"";
    const std::size_t start = output.find(attribute);
    if (start == std::string::npos)
        return "(no boxes in: " + output.substr(0, 200) + ")";
    const std::size_t end = output.find('"', start + attribute.size());
    return output.substr(start + attribute.size(), end - start - attribute.size());
}

// What pelto adds to pages changes no element's box: selects of every kind, pickers' inputs and what
// follows them lie where plain Chromium lays them out.
TEST_F(ChromiumPagePickers, LayoutIsPlainChromiumsLayout) {
    TestPage page(*session, "layout", LayoutPage);
    const std::string boxes = page.Eval("document.body.dataset.boxes");
    EXPECT_EQ(boxes, PlainChromiumBoxes(session->home / "layout.html", session->home / "plain-profile"));
    // The red select is drawn where its box says.
    const std::string bare =
        page.Eval("(r => Math.round(r.right - 3) + ',' + Math.round(r.y + r.height / 2))("
                  "bare.getBoundingClientRect())");
    const int x = std::stoi(bare), y = std::stoi(bare.substr(bare.find(',') + 1));
    EXPECT_TRUE(page.Shows(x, y, {0, 0, 255})) << page.shown << " at " << bare;
}

// A colour input opens a chooser the texture shows; a colour is chosen by a click or typed.
TEST_F(ChromiumPagePickers, ColourInputOpensAChooserInThePage) {
    TestPage page(*session, "colour", R"(<!doctype html>
<body style="margin:0;background:rgb(0,128,0);font:16px sans-serif">
<input id="colour" type="color" value="#ff0000" style="position:absolute;left:20px;top:20px;width:50px;height:27px">
<script>var seen = []; colour.addEventListener('change', () => seen.push(colour.value));</script>)");
    page.Click(40, 30);
    ASSERT_TRUE(page.Becomes("document.querySelectorAll('pelto-picker').length", "1")) << page.last;
    // Sixteen swatches in two rows of eight below the input (bottom 47): the second row's sixth is blue.
    const int blueX = 20 + 1 + 4 + 5 * 22 + 10, blueY = 47 + 1 + 4 + 22 + 10;
    EXPECT_TRUE(page.Shows(blueX, blueY, {255, 0, 0})) << page.shown;
    page.Click(blueX, blueY);
    EXPECT_TRUE(page.Becomes("colour.value + ' ' + seen.join()", "#0000ff #0000ff")) << page.last;
    EXPECT_TRUE(page.Shows(blueX, blueY, Green)) << page.shown;
    // By keyboard: Space activates the input, the value is typed and Enter takes it.
    PressKey(*session->connection, page.window, VK_SPACE, 0x39, u' ');
    ASSERT_TRUE(page.Becomes("document.querySelectorAll('pelto-picker').length", "1")) << page.last;
    TypeText(*session->connection, page.window, "123abc");
    PressKey(*session->connection, page.window, VK_RETURN, 0x1c, u'\r');
    EXPECT_TRUE(page.Becomes("colour.value", "#123abc")) << page.last;
}

// Date inputs show no calendar in the engine; they are used by keyboard.
TEST_F(ChromiumDesktop, DateInputIsTypedByKeyboard) {
    TestPage page(*session, "date", R"(<!doctype html><body style="margin:0">
<input id="date" type="date" style="position:absolute;left:20px;top:20px;width:200px;font:16px sans-serif">)");
    page.Click(30, 31);
    TypeText(*session->connection, page.window, "12252026");
    EXPECT_TRUE(page.Becomes("date.value", "2026-12-25")) << page.last;
    PressKey(*session->connection, page.window, VK_UP, 0x48, 0, true); // the year field is the current one
    EXPECT_TRUE(page.Becomes("date.value", "2027-12-25")) << page.last;
}

// Red until hovered, then blue; the page counts what it hears.
constexpr char HoverPage[] = R"(<!doctype html><body style="margin:0;background:#fff">
<div id="target" style="position:absolute;left:20px;top:20px;width:200px;height:100px"></div>
<style>#target { background: rgb(255,0,0); } #target:hover { background: rgb(0,0,255); }</style>
<script>
  var over = 0, out = 0, leave = 0, buttons = -1;
  target.addEventListener('mouseover', () => ++over);
  target.addEventListener('mouseout', () => ++out);
  target.addEventListener('mouseleave', () => ++leave);
  addEventListener('mousemove', e => buttons = e.buttons);
  function state() { return [over, out, leave, getComputedStyle(target).backgroundColor].join(' '); }
</script>)";

// A leave ends hover as the pointer leaving a desktop browser's window does; bad input before it neither
// hovers nor holds a button.
TEST_F(ChromiumDesktop, MouseLeaveEndsHover) {
    TestPage page(*session, "hover", HoverPage);
    const struct {
        std::uint32_t message;
        std::uint64_t first;
        int x, y;
        const char* what;
    } badInput[] = {
        {WM_MOUSELEAVE, 0, 0, 0, "a leave without an enter"},
        {WM_MOUSEMOVE, 0, -30000, 30000, "a move far outside"},
        {WM_LBUTTONUP, 0, 32767, -32768, "a release without a press"},
        {WM_MOUSELEAVE, 0, 50, 50, "a leave whose position is inside"},
    };
    for (const auto& input : badInput) {
        page.Message(input.message, input.first, input.x, input.y);
        EXPECT_TRUE(page.Becomes("state()", "0 0 0 rgb(255, 0, 0)")) << input.what << ": " << page.last;
    }
    page.Message(WM_MOUSEMOVE, 0, 50, 50);
    EXPECT_TRUE(page.Becomes("state() + ' ' + buttons", "1 0 0 rgb(0, 0, 255) 0")) << page.last;
    EXPECT_TRUE(page.Shows(100, 70, {255, 0, 0})) << "hovered, seen " << page.shown;
    page.Message(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_TRUE(page.Becomes("state()", "1 1 1 rgb(255, 0, 0)")) << page.last;
    EXPECT_TRUE(page.Shows(100, 70, {0, 0, 255})) << "left, seen " << page.shown;
    page.Message(WM_MOUSELEAVE, 0, 0, 0);
    page.Message(WM_MOUSEMOVE, 0, 60, 60);
    EXPECT_TRUE(page.Becomes("state()", "2 1 1 rgb(0, 0, 255)")) << "a second leave changes nothing";
}

// The word "beta" lies at x 106 to 164 of the line from y 160 to 188, "gamma" at x 178 to 250.
constexpr char WordsPage[] = R"(<!doctype html><body style="margin:0;background:#fff">
<p id="words" style="position:absolute;left:20px;top:160px;margin:0;font:24px/28px monospace">alpha beta gamma</p>
<script>
  var clicks = [], buttons = -1;
  words.addEventListener('dblclick', e => clicks.push(e.detail + ' ' + getSelection().toString()));
  addEventListener('mousemove', e => buttons = e.buttons);
</script>)";

// A window of a class with CS_DBLCLKS gets its second press as WM_LBUTTONDBLCLK: the page sees a double
// click, which selects the word; the selection shows in the texture. One without a press before it counts
// as a double click all the same and leaves no button held.
TEST_F(ChromiumDesktop, DoubleClickMessageSelectsAWord) {
    TestPage page(*session, "words", WordsPage);
    ASSERT_TRUE(page.Shows(120, 185, White)) << page.shown;
    page.Message(WM_MOUSEMOVE, 0, 135, 172);
    page.Message(WM_LBUTTONDOWN, MK_LBUTTON, 135, 172);
    page.Message(WM_LBUTTONUP, 0, 135, 172);
    page.Message(WM_LBUTTONDBLCLK, MK_LBUTTON, 135, 172);
    page.Message(WM_LBUTTONUP, 0, 135, 172);
    EXPECT_TRUE(page.Becomes("clicks.join()", "2 beta")) << page.last;
    EXPECT_TRUE(page.Shows(120, 185, White, false)) << "the selection's colour, seen " << page.shown;

    // A double-click message with no press before it: the page hears a double click; nothing stays held,
    // and the next double click selects its word.
    page.Message(WM_LBUTTONDBLCLK, MK_LBUTTON, 60, 172);
    page.Message(WM_LBUTTONUP, 0, 60, 172);
    EXPECT_TRUE(page.Becomes("clicks.length", "2")) << page.last;
    page.Message(WM_MOUSEMOVE, 0, 300, 250);
    EXPECT_TRUE(page.Becomes("buttons", "0")) << page.last;
    for (const std::uint32_t message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        page.Message(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, 200, 172);
    EXPECT_TRUE(page.Becomes("clicks[2]", "2 gamma")) << page.last;
    EXPECT_TRUE(page.Shows(120, 185, White)) << "beta no longer selected, seen " << page.shown;
}

constexpr char CursorPage[] = R"(<!doctype html><body style="margin:0;font:20px sans-serif">
<p id="text" style="position:absolute;left:20px;top:10px;margin:0">Some plain text</p>
<textarea id="area" style="position:absolute;left:20px;top:60px;width:200px;height:80px;margin:0;
  box-sizing:border-box;border:1px solid #000;padding:2px"></textarea>
<button style="position:absolute;left:20px;top:170px;width:120px;height:40px">Button</button>
<div style="position:absolute;left:250px;top:60px;width:100px;height:80px;overflow:auto;resize:vertical;
  border:1px solid #000">box</div>
<script>var moves = 0; addEventListener('mousemove', () => ++moves);</script>)";

// The cursor follows the page as in a desktop Chromium: an I-beam over text and text fields, a resize
// cursor over a resizable box's corner, the arrow elsewhere (buttons included).
TEST_F(ChromiumDesktop, CursorsOverTextAndResizeCorners) {
    TestPage page(*session, "cursor", CursorPage);
    struct Case {
        int x, y;
        std::uint64_t cursor;
        const char* what;
    };
    const Case cases[] = {
        {40, 22, IDC_IBEAM, "plain text"},    {300, 250, IDC_ARROW, "blank page"},
        {100, 100, IDC_IBEAM, "a textarea"},  {212, 132, IDC_SIZENWSE, "the textarea's resize corner"},
        {80, 190, IDC_ARROW, "a button"},     {342, 132, IDC_SIZENS, "a vertically resizable box's corner"},
        {200, 22, IDC_ARROW, "past the text"}};
    for (const Case& test : cases) {
        std::vector<std::uint64_t>& told = session->cursors[page.window];
        // Moves again until the page has told the cursor, as its script may still be starting.
        const bool found = session->ReadUntil(
            [&] {
                if (!told.empty() && told.back() == test.cursor)
                    return true;
                page.Message(WM_MOUSEMOVE, 0, test.x, test.y);
                return false;
            },
            15s);
        EXPECT_TRUE(found) << test.what << ": cursors told " << testing::PrintToString(told);
    }
    EXPECT_NE(page.Eval("moves"), "0");
    EXPECT_TRUE(page.Shows(300, 250, White)) << page.shown;
}

constexpr char KeysPage[] = R"(<!doctype html><body style="margin:0;background:#fff">
<input id="field" style="position:absolute;left:20px;top:20px;width:300px;height:40px;font:20px sans-serif">
<script>
  var presses = [];
  field.addEventListener('keypress', e => presses.push(e.key + '/' + e.code));
</script>)";

// A character message carries its key's scan code, which gives keypress its code; the text shows.
TEST_F(ChromiumDesktop, KeypressCarriesTheCode) {
    TestPage page(*session, "keys", KeysPage);
    page.Click(100, 40);
    // The caret stands at the field's start; the text typed reaches past x 30.
    EXPECT_FALSE(page.ShowsInk(30, 25, 60, 55, 0ms));
    TypeText(*session->connection, page.window, "aZ1");
    EXPECT_TRUE(page.Becomes("field.value + ' ' + presses.join()", "aZ1 a/KeyA,Z/KeyZ,1/Digit1"))
        << page.last;
    EXPECT_TRUE(page.ShowsInk(30, 25, 60, 55)) << "the text typed";
}

// Each change of a composition's place is told once, never twice; the end once.
TEST_F(ChromiumDesktop, OneRangeEventPerCompositionChange) {
    TestPage page(*session, "ime", KeysPage);
    page.Click(100, 40);
    ASSERT_TRUE(page.Becomes("document.activeElement.id", "field")) << page.last;
    const std::u16string steps[] = {u"k", u"ka", u"kan", u"kanj", u"kanji"};
    for (const std::u16string& step : steps) {
        const auto length = static_cast<std::int32_t>(step.size());
        session->connection->ImeSetComposition(page.window, step, {{{0, length}, 0xff000000, 0, 0}}, {-1, -1},
                                               {length, length});
    }
    session->connection->ImeCommitText(page.window, u"kanji", {-1, -1}, 0);
    EXPECT_TRUE(page.Becomes("field.value", "kanji")) << page.last;
    // The end comes after every change before it.
    std::vector<Sdk::ImeCompositionRangeChangedEvent>& told = session->ranges[page.window];
    const auto ended = [&] {
        return std::any_of(told.begin(), told.end(), [](const auto& range) {
            return range.selectedRange == Pelto::Range{-1, -1};
        });
    };
    ASSERT_TRUE(session->ReadUntil(ended)) << told.size() << " range events";
    std::vector<std::size_t> lengths;
    for (const auto& range : told)
        lengths.push_back(range.characterBounds.size());
    EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 2, 3, 4, 5, 0}));
    for (std::size_t i = 1; i < told.size(); ++i)
        EXPECT_NE(told[i], told[i - 1]) << "event " << i << " repeats the one before";
    EXPECT_TRUE(page.ShowsInk(30, 25, 60, 55)) << "the text committed";
}

// A fixed label shows how often the page scrolled, as eight black or white 16-pixel boxes (bit 0 first): each
// scroll changes a few small boxes, as a counter's digits change, and a texture that keeps an older state
// shows another number than the page has.
constexpr char LabelPage[] = R"HTML(<!doctype html><body style="margin:0;height:40000px">
<div id="label" style="position:fixed;left:0;top:0;width:128px;height:16px;display:flex;background:#fff"></div>
<script>
  for (let bit = 0; bit < 8; ++bit) label.append(Object.assign(document.createElement('div'),
      {style: 'width:16px;height:16px'}));
  var changes = 0, changedAt = performance.now();
  addEventListener('scroll', () => {
    ++changes;
    changedAt = performance.now();
    [...label.children].forEach((box, bit) => box.style.background = (changes >> bit) & 1 ? '#000' : '#fff');
  });
  function state() { return changes + ' ' + (performance.now() - changedAt > 150 ? 'rest' : 'moving'); }
</script>)HTML";

// The number the label shows in the texture.
int LabelShown(TestPage& page) {
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const Bgra box = page.Pixel(bit * 16 + 8, 8);
        if (box.red >= 0 && box.red + box.green + box.blue < 3 * 128)
            value |= 1 << bit;
    }
    return value;
}

// Each source of frames on its own pelto.
class ChromiumFrameRest : public testing::TestWithParam<const char*> {};

// After the page comes to rest, the texture holds its final state: 50 wheel notches, each checked once the
// page has stopped scrolling. A stale texture stays stale for good (Chromium's screencast alone left about
// one notch in thirty so), so the last frame gets five seconds to arrive, which only a loaded machine needs.
TEST_P(ChromiumFrameRest, TheTextureHoldsTheLastStateAfterEveryWheelNotch) {
    if (!std::filesystem::exists(ChromiumBinary))
        GTEST_SKIP() << "chromium-headless-shell is not installed";
    PeltoSession rest(std::string("rest-") + GetParam(), std::string("FrameSource=") + GetParam() + "\n");
    ASSERT_TRUE(rest.started);
    TestPage page(rest, "label", LabelPage);
    ASSERT_TRUE(page.Shows(8, 8, White)) << page.shown;
    int stale = 0;
    int changes = 0;
    for (int notch = 0; notch < 50; ++notch) {
        page.Message(WM_MOUSEWHEEL, std::uint64_t(0xff88) << 16, 200, 150);
        // At rest: the notch has scrolled the page, and nothing has moved for 150 ms.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        int now = changes;
        std::string state;
        do {
            state = page.Eval("state()");
            now = std::stoi(state);
        } while (!(now > changes && state.ends_with("rest")) && std::chrono::steady_clock::now() < deadline);
        ASSERT_TRUE(now > changes && state.ends_with("rest"))
            << "notch " << notch << ": the page shows " << state;
        changes = now;
        const auto shownBy = std::chrono::steady_clock::now() + 5s;
        int shown = LabelShown(page);
        while (shown != changes % 256 && std::chrono::steady_clock::now() < shownBy) {
            std::this_thread::sleep_for(10ms);
            shown = LabelShown(page);
        }
        if (shown != changes % 256) {
            ++stale;
            ADD_FAILURE() << "notch " << notch << ": the texture shows " << shown << ", the page " << changes;
        }
    }
    EXPECT_EQ(stale, 0);
    if (HasFailure())
        std::cout << "pelto's log:\n" << rest.Log();
}

INSTANTIATE_TEST_SUITE_P(Sources, ChromiumFrameRest,
                         testing::Values("screencast", "beginframe", "compositor"));

} // namespace
} // namespace Vantrel::Testing
