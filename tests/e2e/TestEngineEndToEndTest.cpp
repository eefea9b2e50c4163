// The whole pipeline on the test engine: host SDK → socket → queue → dispatcher → browsers → texture.
#include "PeltoHost.h"

#include "engine/testing/TestBrowser.h"
#include "engine/testing/TestPattern.h"
#include "platform/LocalSocket.h"
#include "platform/Pipe.h"
#include "tests/platform/TestDirs.h"
#include "tests/support/RawClient.h"
#include "wire/CommandPipe.h"
#include "wire/SerializedRecords.h"

#if !defined(_WIN32)
#include "tests/support/SmallSharedMemory.h"
#endif

#include <algorithm>
#include <cstdio>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace Vantrel::Testing {
namespace {

class TestEngineEndToEnd : public PeltoHost {
protected:
    void SetUp() override { StartPelto({"--pelto_engine=testing"}); }

    Pelto::OnAfterCreatedEventData Create(std::int32_t requestId, int width, int height) {
        EXPECT_FALSE(connection->CreateBrowser(requestId, "https://example.test/", width, height, {}));
        return WaitFor<Pelto::OnAfterCreatedEventData>();
    }
};

TEST_F(TestEngineEndToEnd, CreatedBrowserPublishesItsPatternInTheSharedTexture) {
    const auto created = Create(41, 320, 240);
    ASSERT_TRUE(created.success);
    EXPECT_EQ(created.requestId, 41);
    EXPECT_NE(created.hwnd, 0u);
    EXPECT_EQ(created.textureInfo.width, 320);
    EXPECT_EQ(created.textureInfo.height, 240);
    EXPECT_EQ(created.textureInfo.format, 21);
    WaitFor<Pelto::OnLoadEndEventData>();

    Sdk::SharedTexture texture;
    ASSERT_FALSE(Sdk::SharedTexture::Open(created.textureInfo.sharedHandle, texture));
    ASSERT_GE(texture.FrameNumber(), 1u);
    std::vector<std::uint32_t> pixels(320 * 240);
    std::uint64_t frame = 0;
    ASSERT_FALSE(texture.CopyFrame(std::as_writable_bytes(std::span(pixels)), 320 * 4, frame));
    // The first browser of the process has id 1.
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {100, 200}, {319, 239}})
        EXPECT_EQ(pixels[static_cast<std::size_t>(y * 320 + x)], Engine::Testing::ViewPatternPixel(1, x, y));
}

TEST_F(TestEngineEndToEnd, ResizeReplacesTheTexture) {
    const auto created = Create(1, 320, 240);
    ASSERT_TRUE(connection->ResizeBrowser(created.hwnd, 200, 100) == std::error_code());
    const auto resized = WaitFor<Pelto::ResizeBrowserResultEventData>();
    EXPECT_TRUE(resized.success);
    EXPECT_EQ(resized.hwnd, created.hwnd);
    EXPECT_EQ(resized.textureInfo.width, 200);
    EXPECT_EQ(resized.textureInfo.height, 100);
    EXPECT_NE(resized.textureInfo.sharedHandle, created.textureInfo.sharedHandle);
    EXPECT_FALSE(TextureExists(created.textureInfo.sharedHandle));
    EXPECT_TRUE(TextureExists(resized.textureInfo.sharedHandle));

    // A window the host made up: success, and a zero texture.
    ASSERT_FALSE(connection->ResizeBrowser(0xBAD, 10, 10));
    const auto unknown = WaitFor<Pelto::ResizeBrowserResultEventData>();
    EXPECT_TRUE(unknown.success);
    EXPECT_EQ(unknown.textureInfo, Pelto::SharedTextureInfo{});
}

TEST_F(TestEngineEndToEnd, ScriptIsAnsweredWithAFailureAsTheEngineRunsNone) {
    const auto created = Create(1, 64, 64);
    WaitFor<Pelto::OnLoadEndEventData>();
    ASSERT_FALSE(connection->ExecuteJavaScript(created.hwnd, 7, "1+1"));
    const auto result = WaitFor<Pelto::ExecuteJavaScriptResultEventData>();
    EXPECT_EQ(result.hwnd, created.hwnd);
    EXPECT_EQ(result.requestId, 7);
    EXPECT_FALSE(result.success);
}

TEST_F(TestEngineEndToEnd, StopBrowserClosesIt) {
    const auto created = Create(1, 64, 64);
    ASSERT_FALSE(connection->StopBrowser(created.hwnd));
    EXPECT_EQ(WaitFor<Pelto::OnBeforeCloseEventData>().hwnd, created.hwnd);
    EXPECT_FALSE(TextureExists(created.textureInfo.sharedHandle));
}

TEST_F(TestEngineEndToEnd, PreloadEndsWithPreloadDoneAndAClose) {
    ASSERT_FALSE(connection->PreloadBrowser());
    const auto done = WaitFor<Pelto::PreloadBrowserDoneEventData>();
    EXPECT_FALSE(done.refused);
    WaitFor<Pelto::OnBeforeCloseEventData>();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 19), 0) << "a preload must never announce a browser";
}

TEST_F(TestEngineEndToEnd, TerminateClosesEveryBrowserAndLeavesNoTexture) {
    const auto first = Create(1, 64, 64);
    const auto second = Create(2, 32, 32);
    ASSERT_FALSE(connection->TerminateApp());
    // Commands right behind the terminate are refused if they make its pass, and never run if they
    // do not; once pelto has ended they cannot even be sent. Nothing tells which, but none may make a
    // browser.
    static_cast<void>(connection->CreateBrowser(3, "https://late.test/", 10, 10, {}));
    static_cast<void>(connection->PreloadBrowser());

    std::set<std::uint64_t> closed;
    while (std::optional<Sdk::RawEvent> raw = connection->ReadEvent(5s)) {
        const std::optional<Sdk::Event> event = Sdk::DecodeEvent(*raw);
        ASSERT_TRUE(event);
        if (auto* close = std::get_if<Pelto::OnBeforeCloseEventData>(&*event))
            closed.insert(close->hwnd);
        if (auto* late = std::get_if<Pelto::OnAfterCreatedEventData>(&*event)) {
            EXPECT_FALSE(late->success);
            EXPECT_EQ(late->hwnd, 0u);
            EXPECT_EQ(late->requestId, 3);
        }
        if (auto* preload = std::get_if<Pelto::PreloadBrowserDoneEventData>(&*event)) {
            EXPECT_TRUE(preload->refused);
        }
    }
    EXPECT_EQ(closed, (std::set<std::uint64_t>{first.hwnd, second.hwnd}));

    const std::optional<Sdk::ProcessExit> exit = WaitExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 1);
    EXPECT_FALSE(TextureExists(first.textureInfo.sharedHandle));
    EXPECT_FALSE(TextureExists(second.textureInfo.sharedHandle));
}

// The create is still on its way in the engine when the terminate closes every browser.
TEST_F(TestEngineEndToEnd, CreateQueuedJustBeforeTerminateIsClosedToo) {
    ASSERT_FALSE(connection->CreateBrowser(7, "https://example.test/", 64, 64, {}));
    ASSERT_FALSE(connection->TerminateApp());
    const auto created = WaitFor<Pelto::OnAfterCreatedEventData>();
    ASSERT_TRUE(created.success);
    EXPECT_EQ(WaitFor<Pelto::OnBeforeCloseEventData>().hwnd, created.hwnd);
    ASSERT_TRUE(WaitExit());
    EXPECT_FALSE(TextureExists(created.textureInfo.sharedHandle));
}

// The engine accepted the create, then never made the browser: the host hears of it and nothing stays.
TEST_F(TestEngineEndToEnd, ACreateTheEngineRefusesIsAnsweredAndKeepsNoTexture) {
    const auto live = Create(1, 64, 64);
    ASSERT_TRUE(live.success);
    ASSERT_FALSE(connection->CreateBrowser(
        2, std::string(Engine::Testing::TestBrowser::UncreatableUrlPrefix) + "/", 320, 240, {}));
    const auto refused = WaitFor<Pelto::OnAfterCreatedEventData>();
    EXPECT_EQ(refused.requestId, 2);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.hwnd, 0u);
    EXPECT_TRUE(WaitForLog("the browser was not created, request(2)"));
#if !defined(_WIN32)
    char ownPrefix[40];
    std::snprintf(ownPrefix, sizeof ownPrefix, "PeltoTexture-%08x", static_cast<unsigned>(pelto.ProcessId()));
    const std::vector<std::string> textures = SharedTextureObjects();
    EXPECT_EQ(std::count_if(textures.begin(), textures.end(),
                            [&ownPrefix](const std::string& name) { return name.starts_with(ownPrefix); }),
              1)
        << "only the texture of the browser that lives";
#endif
    EXPECT_TRUE(Create(3, 32, 32).success);
}

// No surface backend can be made in this pelto: every create is answered, as failed.
class NoSurfaceEndToEnd : public TestEngineEndToEnd {
protected:
    void SetUp() override {
        const ScopedEnv failures("PELTO_GPU_FAIL", "create_texture_staging");
        TestEngineEndToEnd::SetUp();
    }
};

TEST_F(NoSurfaceEndToEnd, EveryCreateIsAnsweredAsFailed) {
    for (std::int32_t requestId : {4, 5}) {
        const auto created = Create(requestId, 64, 64);
        EXPECT_EQ(created.requestId, requestId);
        EXPECT_FALSE(created.success);
        EXPECT_EQ(created.hwnd, 0u);
    }
    ASSERT_FALSE(connection->TerminateApp());
    const std::optional<Sdk::ProcessExit> exit = WaitExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 1);
    EXPECT_NE(ReadLog().find("could not allocate dx helper"), std::string::npos);
}

#if !defined(_WIN32)
// /dev/shm holds 4 MiB here (a private tmpfs): a 320 x 240 texture fits, a 1280 x 1024 one (5 MiB) does not.
// Its create and resize fail openly, and pelto goes on serving the browsers it has.
class SmallSharedMemoryEndToEnd : public PeltoHost {
protected:
    static constexpr unsigned long DevShmSize = 4ul << 20;
};

TEST_F(SmallSharedMemoryEndToEnd, TexturesThatDoNotFitFailTheirCreateAndResizeAlone) {
    if (!SmallSharedMemorySize()) {
        const SmallSharedMemoryRun run = RunWithSmallSharedMemory(DevShmSize);
        if (!run.notRun.empty())
            GTEST_SKIP() << "no private /dev/shm can be made here: " << run.notRun;
        EXPECT_EQ(run.status, 0) << "the test failed with a small /dev/shm; its output is above";
        return;
    }
    StartPelto({"--pelto_engine=testing"});
    ASSERT_FALSE(connection->CreateBrowser(1, "https://example.test/", 320, 240, {}));
    const auto first = WaitFor<Pelto::OnAfterCreatedEventData>();
    ASSERT_TRUE(first.success);
    WaitFor<Pelto::OnLoadEndEventData>();

    ASSERT_FALSE(connection->CreateBrowser(2, "https://example.test/", 1280, 1024, {}));
    const auto tooLarge = WaitFor<Pelto::OnAfterCreatedEventData>();
    EXPECT_EQ(tooLarge.requestId, 2);
    EXPECT_FALSE(tooLarge.success);
    EXPECT_EQ(tooLarge.hwnd, 0u);

    ASSERT_FALSE(connection->ResizeBrowser(first.hwnd, 1280, 1024));
    const auto notResized = WaitFor<Pelto::ResizeBrowserResultEventData>();
    EXPECT_EQ(notResized.hwnd, first.hwnd);
    EXPECT_EQ(notResized.textureInfo, Pelto::SharedTextureInfo{}) << "a failed resize names no texture";

    // The first browser keeps its texture and its picture.
    Sdk::SharedTexture texture;
    ASSERT_FALSE(Sdk::SharedTexture::Open(first.textureInfo.sharedHandle, texture));
    std::vector<std::uint32_t> pixels(320 * 240);
    std::uint64_t frame = 0;
    ASSERT_FALSE(texture.CopyFrame(std::as_writable_bytes(std::span(pixels)), 320 * 4, frame));
    EXPECT_EQ(pixels[100 * 320 + 200], Engine::Testing::ViewPatternPixel(1, 200, 100));

    // What fits is still served.
    ASSERT_FALSE(connection->CreateBrowser(3, "https://example.test/", 64, 64, {}));
    const auto third = WaitFor<Pelto::OnAfterCreatedEventData>();
    EXPECT_TRUE(third.success);
    ASSERT_FALSE(connection->ResizeBrowser(first.hwnd, 200, 100));
    const auto resized = WaitFor<Pelto::ResizeBrowserResultEventData>();
    EXPECT_EQ(resized.textureInfo.width, 200);
    EXPECT_TRUE(TextureExists(resized.textureInfo.sharedHandle));
    EXPECT_EQ(SharedTextureObjects().size(), 2u) << "the textures of the two browsers, nothing else";

    ASSERT_FALSE(connection->TerminateApp());
    const std::optional<Sdk::ProcessExit> exit = WaitExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 1);
    EXPECT_NE(ReadLog().find("err 28 (No space left on device)"), std::string::npos);
    EXPECT_TRUE(SharedTextureObjects().empty());
}
#endif

// The manager's destruction is the last thing to log; the log must still be open for it.
TEST_F(TestEngineEndToEnd, LogStaysOpenUntilTheManagerIsGone) {
    ASSERT_FALSE(connection->TerminateApp());
    ASSERT_TRUE(WaitExit());
    EXPECT_NE(ReadLog().find("Vantrel::WebBrowserManager::~WebBrowserManager - Pelto ended\n"),
              std::string::npos);
}

TEST_F(TestEngineEndToEnd, InvalidCodesAreLoggedAndCommandsRunInArrivalOrder) {
    ASSERT_FALSE(connection->SendCommand(3, static_cast<Pelto::BrowserCmdCode>(19), {}));
    const std::uint8_t shortPayload[4] = {};
    ASSERT_FALSE(connection->SendCommand(3, Pelto::BrowserCmdCode::StopBrowser, shortPayload));
    for (std::int32_t requestId = 10; requestId < 15; ++requestId)
        ASSERT_FALSE(connection->CreateBrowser(requestId, "https://example.test/", 0, 0, {}));
    for (std::int32_t requestId = 10; requestId < 15; ++requestId)
        EXPECT_EQ(WaitFor<Pelto::OnAfterCreatedEventData>().requestId, requestId);
    ASSERT_FALSE(connection->TerminateApp());
    ASSERT_TRUE(WaitExit());
    const std::string log = ReadLog();
    EXPECT_NE(log.find("[ WARNING]"), std::string::npos);
    EXPECT_NE(log.find("Vantrel::WebBrowserManager::HandleCmd - Invalid Cmd Code Received, code: 19\n"),
              std::string::npos);
    EXPECT_NE(log.find("Malformed payload dropped, code: 1, size: 4"), std::string::npos);
    EXPECT_NE(log.find("invalid browser size(0 x 0), request(10)"), std::string::npos);
}

// The test engine reports a composition's place as a real engine does, so the host's set-composition command
// comes back as event 18; IME texts and underline lists of any length are carried, and a record whose counts
// run past its payload is dropped with a warning.
TEST_F(TestEngineEndToEnd, ImeCommandsReachTheEngineAndItsRangeComesBack) {
    const auto created = Create(1, 320, 240);
    WaitFor<Pelto::OnLoadEndEventData>();
    ASSERT_FALSE(connection->ImeSetComposition(created.hwnd, u"\ud55c\uae00", {{{0, 2}, 0xff000000, 0, 1}},
                                               {-1, -1}, {2, 2}));
    const auto range = WaitFor<Sdk::ImeCompositionRangeChangedEvent>();
    EXPECT_EQ(range.hwnd, created.hwnd);
    EXPECT_EQ(range.selectedRange, (Pelto::Range{0, 2}));
    EXPECT_EQ(range.characterBounds.size(), 2u);

    const std::uint8_t overrun[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x00};
    ASSERT_FALSE(connection->SendCommand(4, Pelto::BrowserCmdCode::ImeSetComposition, overrun));
    ASSERT_FALSE(connection->ImeSetComposition(
        created.hwnd, std::u16string(10000, u'\uac00'),
        std::vector<Pelto::CompositionUnderline>(10000, {{0, 1}, 0, 0, 1}), {-1, -1}, {0, 0}));
    EXPECT_EQ(WaitFor<Sdk::ImeCompositionRangeChangedEvent>().characterBounds.size(), 10000u);
    ASSERT_FALSE(connection->ImeCommitText(created.hwnd, u"x", {-1, -1}, 0));
    ASSERT_FALSE(connection->ImeFinishComposition(created.hwnd, true));
    ASSERT_FALSE(connection->ImeCancelComposition(created.hwnd));
    ASSERT_FALSE(connection->ImeSetComposition(0x4242, u"x", {}, {-1, -1}, {1, 1})); // no such browser
    ASSERT_FALSE(connection->ImeSetComposition(created.hwnd, u"", {}, {-1, -1}, {0, 0}));
    EXPECT_EQ(WaitFor<Sdk::ImeCompositionRangeChangedEvent>().selectedRange, (Pelto::Range{0, 0}));
    ASSERT_FALSE(connection->TerminateApp());
    ASSERT_TRUE(WaitExit());
    const std::string log = ReadLog();
    EXPECT_NE(log.find("Malformed payload dropped, code: 8, size: 16"), std::string::npos);
    EXPECT_NE(
        log.find("[IME_CHECK] ImeSetComposition final rr(-1--1) sr(0-0) textLen(10000) underlines(10000)"),
        std::string::npos);
    EXPECT_NE(log.find("[IME_CHECK] ImeCommitText final rr(-1--1) cursorPos(0) text(x)"), std::string::npos);
    EXPECT_NE(log.find("[IME_CHECK] ImeFinishComposition keep(1)"), std::string::npos);
    EXPECT_NE(log.find("[IME_CHECK] ImeCancelComposition"), std::string::npos);
    EXPECT_NE(log.find("ImeCancelComposition Received"), std::string::npos);
}

// Once the host has its event stream nobody else is served: a later client is refused, or accepted and
// closed, and the host goes on as before.
TEST_F(TestEngineEndToEnd, ALaterClientIsTurnedAway) {
    const auto created = Create(1, 64, 64); // the reply shows that pelto took the host's stream
    RawClient late;
    if (const std::error_code refused = late.Connect(pelto.ProcessId())) {
        // A Windows pipe whose listener has ended can stay "busy" rather than gone.
        EXPECT_TRUE(refused == std::errc::connection_refused ||
                    refused == std::errc::resource_unavailable_try_again)
            << refused.message();
    } else {
        EXPECT_TRUE(late.WaitClosed());
    }
    ASSERT_FALSE(connection->ResizeBrowser(created.hwnd, 32, 16));
    EXPECT_EQ(WaitFor<Pelto::ResizeBrowserResultEventData>().textureInfo.width, 32);
    ASSERT_FALSE(connection->TerminateApp());
    ASSERT_TRUE(WaitExit());
    EXPECT_NE(ReadLog().find("Vantrel::PeltoIPCServer::PipeListenThreadFunc - Pipe listener ended\n"),
              std::string::npos);
}

TEST_F(TestEngineEndToEnd, MadeUpTextureHandleOpensNothing) {
    Sdk::SharedTexture texture;
    EXPECT_EQ(Sdk::SharedTexture::Open(0x0123456789ABCDEFull, texture), std::errc::no_such_file_or_directory);
}

// A host that breaks the rules, speaking through a raw client rather than the SDK.
class RawHostEndToEnd : public PeltoHost {
protected:
    void SetUp() override {
        MakeHome();
        ASSERT_FALSE(Sdk::PeltoProcess::Start(PELTO_BINARY, {"--pelto_engine=testing"}, pelto));
        // pelto is still starting: its pipe may not be there yet.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::error_code error;
        while (((error = host.Connect(pelto.ProcessId())) == std::errc::connection_refused ||
                error == std::errc::no_such_file_or_directory) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(error) << error.message();
        ASSERT_FALSE(Platform::CreatePipe(events));
        host.SendInitialData(8, events.writeEnd.Get());
        events.writeEnd.Close();
    }

    RawClient host;
    Platform::PipeEnds events;
};

// A size past the limit is refused before anything is read or allocated, and the command pipe is closed.
TEST_F(RawHostEndToEnd, ACommandOverTheSizeLimitClosesThePipe) {
    host.SendHeader(2, Pelto::MaxCommandDataSize + 1);
    EXPECT_TRUE(host.WaitClosed());
    EXPECT_TRUE(WaitForLog("Vantrel::PeltoIPCServer::HandlePipe - command 2 of " +
                           std::to_string(Pelto::MaxCommandDataSize + 1) + " bytes exceeds the limit of " +
                           std::to_string(Pelto::MaxCommandDataSize) + ", closing the pipe\n"));
    pelto.Kill(); // its host link is gone; nothing else would end it
}

#if !defined(_WIN32)
// Any local process can take pelto's pipe name first. pelto then cannot be reached: it ends with the code of
// a failed start and says why on standard error, and the host does not take the squatter for pelto.
TEST_F(PeltoHost, APipeNameTakenFirstEndsPeltoWithTheFailedStartCodeAndOneLine) {
    MakeHome();
    const std::filesystem::path go = home / "go";
    const std::filesystem::path errors = home / "stderr";
    const std::filesystem::path wrapper = home / "pelto.sh";
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    // The wrapper becomes pelto, so pelto's pipe name is known before pelto runs.
    std::ofstream(wrapper) << "#!/bin/sh\nread line < '" << go.string() << "'\nexec '" << PELTO_BINARY
                           << "' \"$@\" 2> '" << errors.string() << "'\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    ASSERT_FALSE(Sdk::PeltoProcess::Start(wrapper.string(), {"--pelto_engine=testing"}, pelto));
    Platform::LocalSocket squatter;
    ASSERT_FALSE(Platform::LocalSocket::Listen(Pelto::MakePipeName(pelto.ProcessId()), squatter));
    std::ofstream(go) << "go\n";

    EXPECT_EQ(Sdk::PeltoConnection::Connect(pelto.ProcessId(), 10s, connection),
              std::errc::permission_denied);
    EXPECT_EQ(WaitExit(), (Sdk::ProcessExit{0, 0}));
    std::ifstream said(errors);
    const std::string everything{std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>()};
    EXPECT_EQ(everything, "pelto: the command pipe @PeltoIPCPipe" + std::to_string(pelto.ProcessId()) +
                              " is taken by another process\n");
}
#endif

} // namespace
} // namespace Vantrel::Testing
