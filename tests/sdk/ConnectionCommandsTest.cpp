// Every typed command of the SDK through a real pipe into the server's job queue, decoded as pelto decodes
// it.
#include "sdk/PeltoConnection.h"

#include "tests/ipc/ServerTestSupport.h"
#include "wire/CommandPipe.h"
#include "wire/FixedCmdData.h"
#include "wire/SerializedRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace Vantrel::Testing {
namespace {

using Pelto::BrowserCmdCode;

// The job's buffer, taken with the length its header gives.
Pelto::Payload PayloadOf(const Pelto::PeltoIPCJobStruct& job) {
    return {job.data.get(), job.header.dataSize};
}

// The decode result is unwrapped directly, without checking it first.
template <typename Record> Record DecodeFixed(const Pelto::PeltoIPCJobStruct& job) {
    return Record::Decode(PayloadOf(job)).value();
}

// A deserialization failure is recorded, but the record is still returned so the checks can run.
template <typename Record> std::shared_ptr<Record> DecodeSerialized(const Pelto::PeltoIPCJobStruct& job) {
    auto record = std::make_shared<Record>();
    EXPECT_TRUE(record->Deserialize(job.data.get(), job.header.dataSize));
    return record;
}

// send calls one typed SDK method. code and dataType are the header values the job must carry, and
// check decodes the payload.
struct CommandCase {
    std::function<std::error_code(Sdk::PeltoConnection&)> send;
    BrowserCmdCode code;
    std::uint32_t dataType;
    std::function<void(const Pelto::PeltoIPCJobStruct&)> check;
};

// Record fields need not follow the call's argument order. ResizeBrowser(11, 1024, 768) decodes as
// {1024, 768, 11}, and CreateBrowser's URL comes last. TerminateApp and PreloadBrowser carry no
// payload at all.
std::vector<CommandCase> FixedCases() {
    const Pelto::DxAdapterInfo adapter{0x10DE, 0x2204, 0x1, 0xA1};
    return {
        {[=](auto& c) { return c.CreateBrowser(7, "https://a.test/", 800, 600, adapter); },
         BrowserCmdCode::CreateBrowser, Pelto::FixedRecordType,
         [=](const auto& job) {
             EXPECT_EQ(DecodeFixed<Pelto::CreateBrowserCmdData>(job),
                       (Pelto::CreateBrowserCmdData{7, adapter, 800, 600, "https://a.test/"}));
         }},
        {[](auto& c) { return c.StopBrowser(11); }, BrowserCmdCode::StopBrowser, Pelto::FixedRecordType,
         [](const auto& job) { EXPECT_EQ(DecodeFixed<Pelto::StopBrowserCmdData>(job).hwnd, 11u); }},
        {[](auto& c) { return c.ExecuteJavaScript(11, 3, "1+1"); }, BrowserCmdCode::ExecuteJavaScript,
         Pelto::FixedRecordType,
         [](const auto& job) {
             EXPECT_EQ(DecodeFixed<Pelto::ExecuteJavaScriptCmdData>(job),
                       (Pelto::ExecuteJavaScriptCmdData{11, 3, "1+1"}));
         }},
        {[](auto& c) { return c.ResizeBrowser(11, 1024, 768); }, BrowserCmdCode::ResizeBrowser,
         Pelto::FixedRecordType,
         [](const auto& job) {
             EXPECT_EQ(DecodeFixed<Pelto::ResizeBrowserCmdData>(job),
                       (Pelto::ResizeBrowserCmdData{1024, 768, 11}));
         }},
        {[](auto& c) { return c.LoadUrl(11, "about:blank"); }, BrowserCmdCode::LoadUrl,
         Pelto::FixedRecordType,
         [](const auto& job) {
             EXPECT_EQ(DecodeFixed<Pelto::LoadUrlCmdData>(job), (Pelto::LoadUrlCmdData{11, "about:blank"}));
         }},
        {[](auto& c) { return c.SetAudioMute(11, true); }, BrowserCmdCode::SetAudioMute,
         Pelto::FixedRecordType,
         [](const auto& job) {
             EXPECT_EQ(DecodeFixed<Pelto::SetAudioMuteCmdData>(job), (Pelto::SetAudioMuteCmdData{11, true}));
         }},
        {[](auto& c) { return c.TerminateApp(); }, BrowserCmdCode::TerminateApp, Pelto::FixedRecordType,
         [](const auto& job) { EXPECT_EQ(job.header.dataSize, 0u); }},
        {[](auto& c) { return c.SetAuthenticationToken("t0ken"); }, BrowserCmdCode::SetAuthenticationToken,
         Pelto::FixedRecordType,
         [](const auto& job) {
             EXPECT_EQ(DecodeFixed<Pelto::SetAuthenticationTokenCmdData>(job).token, "t0ken");
         }},
        {[](auto& c) { return c.PreloadBrowser(); }, BrowserCmdCode::PreloadBrowser, Pelto::FixedRecordType,
         [](const auto& job) { EXPECT_EQ(job.header.dataSize, 0u); }},
        {[](auto& c) { return c.SetJSDialogConfirm(11, -5, true); }, BrowserCmdCode::SetJSDialogConfirm,
         Pelto::FixedRecordType,
         [](const auto& job) {
             EXPECT_EQ(DecodeFixed<Pelto::SetJSDialogConfirmCmdData>(job),
                       (Pelto::SetJSDialogConfirmCmdData{11, -5, true}));
         }},
        {[](auto& c) { return c.SetVolumeLevel(0.25F); }, BrowserCmdCode::SetVolumeLevel,
         Pelto::FixedRecordType,
         [](const auto& job) { EXPECT_EQ(DecodeFixed<Pelto::SetVolumeLevelCmdData>(job).volume, 0.25F); }},
        {[](auto& c) { return c.ReloadBrowser(11, true); }, BrowserCmdCode::ReloadBrowser,
         Pelto::FixedRecordType,
         [](const auto& job) {
             EXPECT_EQ(DecodeFixed<Pelto::ReloadBrowserCmdData>(job),
                       (Pelto::ReloadBrowserCmdData{11, true}));
         }},
    };
}

// Serialized records are read back through accessors, and underlines is copied into both lambdas
// that use it.
std::vector<CommandCase> SerializedCases() {
    const std::vector<Pelto::CompositionUnderline> underlines{{{0, 2}, 0xFF000000, 0, 1}};
    return {
        {[](auto& c) {
             // A replacement range of {-1, -1} must come back unchanged.
             return c.ImeCommitText(11, u"\uAC00", {-1, -1}, 1);
         },
         BrowserCmdCode::ImeCommitText, Pelto::SerializedRecordType,
         [](const auto& job) {
             const auto record = DecodeSerialized<Pelto::ImeCommitTextCmdData>(job);
             EXPECT_EQ(record->Hwnd(), 11u);
             EXPECT_EQ(record->Text(), u"\uAC00");
             EXPECT_EQ(record->ReplacementRange(), (Pelto::Range{-1, -1}));
             EXPECT_EQ(record->RelativeCursorPos(), 1);
         }},
        {[=](auto& c) {
             return c.ImeSetComposition(11, u"ab", underlines, {0, 0}, {2, 2});
         },
         BrowserCmdCode::ImeSetComposition, Pelto::SerializedRecordType,
         [=](const auto& job) {
             const auto record = DecodeSerialized<Pelto::ImeSetCompositionCmdData>(job);
             EXPECT_EQ(record->Text(), u"ab");
             EXPECT_EQ(record->Underlines(), underlines);
             EXPECT_EQ(record->SelectionRange(), (Pelto::Range{2, 2}));
         }},
        {[](auto& c) { return c.ImeCancelComposition(11); }, BrowserCmdCode::ImeCancelComposition,
         Pelto::SerializedRecordType,
         [](const auto& job) {
             EXPECT_EQ(DecodeSerialized<Pelto::ImeCancelCompositionCmdData>(job)->Hwnd(), 11u);
         }},
        {[](auto& c) { return c.ImeFinishComposition(11, true); }, BrowserCmdCode::ImeFinishComposition,
         Pelto::SerializedRecordType,
         [](const auto& job) {
             EXPECT_TRUE(DecodeSerialized<Pelto::ImeFinishCompositionCmdData>(job)->KeepSelection());
         }},
        {[](auto& c) { return c.WinMsg(11, 0x201, 1, 0x00640032); }, BrowserCmdCode::WinMsg,
         Pelto::SerializedRecordType,
         [](const auto& job) {
             const auto record = DecodeSerialized<Pelto::WinMsgCmdData>(job);
             EXPECT_EQ(record->Message(), 0x201u);
             EXPECT_EQ(record->WParam(), 1u);
             EXPECT_EQ(record->LParam(), 0x00640032u);
         }},
        {[](auto& c) { return c.SetCookie("https://a.test/", "n", "v", "/"); }, BrowserCmdCode::SetCookie,
         Pelto::SerializedRecordType,
         [](const auto& job) {
             const auto record = DecodeSerialized<Pelto::SetCookieCmdData>(job);
             // Joining the four fields checks their values and order in one comparison.
             EXPECT_EQ(record->Url() + record->Name() + record->Value() + record->Path(),
                       "https://a.test/nv/");
         }},
        {[](auto& c) { return c.DeleteCookies("https://a.test/", "n"); }, BrowserCmdCode::DeleteCookies,
         Pelto::SerializedRecordType,
         [](const auto& job) {
             const auto record = DecodeSerialized<Pelto::DeleteCookiesCmdData>(job);
             EXPECT_EQ(record->Url() + record->Name(), "https://a.test/n");
         }},
    };
}

// The server is started before Connect, so the first attempt finds the pipe. Connect returns an
// error_code, so a false value means success, and host is filled in.
class PeltoConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.server.Start());
        ASSERT_FALSE(Sdk::PeltoConnection::Connect(OwnPid(), 5s, host));
    }

    ServerRig rig;
    std::unique_ptr<Sdk::PeltoConnection> host;
};

// All commands are sent first and the jobs collected afterwards. The check pairs job i with case
// i, so the jobs must arrive in send order.
TEST_F(PeltoConnectionTest, EveryCommandArrivesAsPeltoDecodesIt) {
    std::vector<CommandCase> cases = FixedCases();
    for (CommandCase& serialized : SerializedCases()) {
        cases.push_back(std::move(serialized));
    }
    for (const CommandCase& testCase : cases) {
        ASSERT_FALSE(testCase.send(*host));
    }
    const auto jobs = rig.TakeJobs(cases.size());
    ASSERT_EQ(jobs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Failures are labelled with the numeric command code.
        SCOPED_TRACE(static_cast<int>(cases[i].code));
        EXPECT_EQ(jobs[i]->header.cmdCode, static_cast<std::int32_t>(cases[i].code));
        EXPECT_EQ(jobs[i]->header.dataType, cases[i].dataType);
        cases[i].check(*jobs[i]);
    }
}

TEST_F(PeltoConnectionTest, RefusesAPayloadOverTheLimitWithoutSendingIt) {
    // One byte over MaxCommandDataSize.
    const std::vector<std::uint8_t> payload(Pelto::MaxCommandDataSize + 1);
    EXPECT_EQ(host->SendCommand(Pelto::FixedRecordType, BrowserCmdCode::ExecuteJavaScript, payload),
              std::errc::message_size);
    // The only job that arrives is TerminateApp, which shows the rejected payload never reached
    // the queue.
    ASSERT_FALSE(host->TerminateApp());
    const auto jobs = rig.TakeJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->header.cmdCode, static_cast<std::int32_t>(BrowserCmdCode::TerminateApp));
}

TEST(PeltoConnectionConnectTest, RetriesUntilThePipeAppears) {
    ServerRig rig;
    std::unique_ptr<Sdk::PeltoConnection> host;
    std::error_code connected;
    // Connect runs on its own thread before any server exists, and it has to keep retrying within
    // its 10 s deadline.
    std::thread connecting([&] { connected = Sdk::PeltoConnection::Connect(OwnPid(), 10s, host); });
    std::this_thread::sleep_for(50ms); // let the first attempts find no pipe
    ASSERT_TRUE(rig.server.Start());
    // The join comes before any check because the thread writes connected and host.
    connecting.join();
    ASSERT_FALSE(connected) << connected.message();
    // A command that actually arrives proves the late connection works.
    ASSERT_FALSE(host->TerminateApp());
    EXPECT_EQ(rig.TakeJobs(1).size(), 1u);
}

TEST(PeltoConnectionConnectTest, GivesUpAtTheDeadline) {
    std::unique_ptr<Sdk::PeltoConnection> host;
    const auto start = std::chrono::steady_clock::now();
    // With no server, Connect returns connection_refused only after the whole 100 ms, and host
    // stays null.
    EXPECT_EQ(Sdk::PeltoConnection::Connect(OwnPid(), 100ms, host), std::errc::connection_refused);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(host, nullptr);
}

} // namespace
} // namespace Vantrel::Testing
