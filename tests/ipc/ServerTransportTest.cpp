// The pipe server through a real socket: the test process is both the host (SDK or raw client) and pelto.
#include "log/Log.h"
#include "platform/Pipe.h"
#include "sdk/EventReader.h"
#include "sdk/PeltoConnection.h"
#include "tests/ipc/ServerLogCapture.h"
#include "tests/ipc/ServerTestSupport.h"
#include "wire/CommandPipe.h"
#include "wire/FixedCmdData.h"
#include "wire/FixedEventData.h"
#include "wire/WireMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#if defined(_WIN32)
#include "platform/win32/Win32.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace Vantrel::Testing {
namespace {

constexpr const char* ListenTag = "Vantrel::PeltoIPCServer::PipeListenThreadFunc";
constexpr const char* ReaderTag = "Vantrel::PeltoIPCServer::HandlePipe";
constexpr const char* InitialDataTag = "Vantrel::PeltoIPCServer::GetInitialData";
constexpr const char* SendTag = "Vantrel::PeltoIPCServer::SendCallbackData";

#if defined(_WIN32)
// The initial data is the value the event handle has in the server.
constexpr const char* InitialDataLine = "event handle 0x";
#else
constexpr const char* InitialDataLine = "event handle 0x5a5a5a5a5a5a5a5a";
#endif

const std::string MessageSizeError = std::to_string(std::make_error_code(std::errc::message_size).value());

bool Send(PeltoIPCServer& server, const std::optional<Pelto::WireMessage>& message) {
    return server.SendCallbackData(message.value().header, message->payload.data());
}

class PeltoIPCServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.server.Start()); }

    // An SDK host whose initial data the server has taken: one command has made the round trip.
    std::unique_ptr<Sdk::PeltoConnection> ConnectHost() {
        std::unique_ptr<Sdk::PeltoConnection> host;
        EXPECT_FALSE(Sdk::PeltoConnection::Connect(OwnPid(), 5s, host));
        EXPECT_FALSE(host->PreloadBrowser());
        EXPECT_EQ(rig.TakeJobs(1).size(), 1u);
        return host;
    }

    LogCapture log; // before the server, so that it sees every line the server logs
    ServerRig rig;
};

TEST_F(PeltoIPCServerTest, CommandsReachTheCallbackInArrivalOrder) {
    const auto host = ConnectHost();
    const std::string longUrl(200'000, 'u'); // several pipe messages
    ASSERT_FALSE(host->LoadUrl(1, "https://a.test/"));
    ASSERT_FALSE(host->TerminateApp());
    ASSERT_FALSE(host->LoadUrl(2, longUrl));

    const auto jobs = rig.TakeJobs(3);
    ASSERT_EQ(jobs.size(), 3u);
    const auto url = [](const Pelto::PeltoIPCJobStruct& job) {
        return Pelto::LoadUrlCmdData::Decode({job.data.get(), job.header.dataSize}).value().url;
    };
    EXPECT_EQ(url(*jobs[0]), "https://a.test/");
    // A command without payload reached the queue, so the callback had a non-null buffer for it.
    EXPECT_EQ(jobs[1]->header.cmdCode, static_cast<std::int32_t>(Pelto::BrowserCmdCode::TerminateApp));
    EXPECT_EQ(jobs[1]->data, nullptr);
    EXPECT_EQ(url(*jobs[2]), longUrl);
}

TEST_F(PeltoIPCServerTest, EventsGoToTheHostOnlyOnceItHasDeliveredItsStream) {
    EXPECT_FALSE(Send(rig.server, Pelto::MakeFixedMessage(Pelto::OnLoadEndEventData{1})));
    const auto host = ConnectHost();
    EXPECT_TRUE(Send(rig.server, Pelto::MakeFixedMessage(Pelto::OnLoadEndEventData{2})));
    EXPECT_TRUE(Send(rig.server, Pelto::MakeFixedMessage(Pelto::PreloadBrowserDoneEventData{false})));

    const auto first = host->ReadEvent(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->header.cmdCode, static_cast<std::int32_t>(Pelto::BrowserCmdCode::OnLoadEnd));
    EXPECT_EQ(Pelto::OnLoadEndEventData::Decode(first->data), Pelto::OnLoadEndEventData{2});
    const auto second = host->ReadEvent(5s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->header.cmdCode, static_cast<std::int32_t>(Pelto::BrowserCmdCode::PreloadBrowserDone));
    EXPECT_TRUE(second->data.empty());
    EXPECT_FALSE(host->PollEvent());
    EXPECT_TRUE(log.WaitFor(LogLevel::Debug, SendTag, "SendCallbackData Write(header) : 12"));
    EXPECT_TRUE(log.WaitFor(LogLevel::Debug, SendTag, "SendCallbackData Write(cmdData) : 0"));
}

TEST_F(PeltoIPCServerTest, RefusesInitialDataOfTheWrongShapeAndServesTheNextClient) {
    Platform::PipeEnds events;
    ASSERT_FALSE(Platform::CreatePipe(events));
    const struct {
        std::size_t size;
        bool withHandle;
#if defined(_WIN32)
        // The handle's value in the server is the message itself: only the size and the value can be wrong.
    } cases[] = {{4, false}, {8, false}, {12, false}};
#else
    } cases[] = {{4, true}, {8, false}, {12, true}};
#endif
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.size);
        RawClient client;
        ASSERT_FALSE(client.Connect());
        client.SendInitialData(testCase.size,
                               testCase.withHandle ? events.writeEnd.Get() : Platform::InvalidHandle);
        EXPECT_TRUE(client.WaitClosed());
        EXPECT_TRUE(log.WaitFor(LogLevel::Error, InitialDataTag,
                                "received invalid data size " + std::to_string(testCase.size)));
    }
    const auto host = ConnectHost();
    EXPECT_TRUE(Send(rig.server, Pelto::MakeFixedMessage(Pelto::OnLoadEndEventData{1})));
    EXPECT_TRUE(host->ReadEvent(5s));
}

#if defined(_WIN32)
// The client is a helper program: Windows has no fork.
TEST_F(PeltoIPCServerTest, RefusesAClientThatIsNotTheHostProcess) {
    std::wstring commandLine =
        L"pelto_pipe_client_helper.exe " + Platform::Win32::Widen(Pelto::MakePipeName(OwnPid()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(::CreateProcessW(Platform::Win32::Widen(PELTO_PIPE_CLIENT_HELPER).c_str(), commandLine.data(),
                                 nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    const bool ended = ::WaitForSingleObject(child.hProcess, 10000) == WAIT_OBJECT_0;
    if (!ended)
        ::TerminateProcess(child.hProcess, 1);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(child.hProcess, &exitCode);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    EXPECT_TRUE(ended && exitCode == 0) << "the server did not close the connection";
    EXPECT_TRUE(log.WaitFor(LogLevel::Error, ListenTag,
                            "refused pipe client of process " + std::to_string(child.dwProcessId) +
                                ": not the host process " + std::to_string(OwnPid())));
    ConnectHost();
}
#else
TEST_F(PeltoIPCServerTest, RefusesAClientThatIsNotTheHostProcess) {
    const std::string name = Pelto::MakePipeName(OwnPid());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5); // a server that never closes the connection fails the test instead of hanging it
        Platform::LocalSocket socket;
        std::uint8_t byte = 0;
        ::_exit(!Platform::LocalSocket::Connect(name, socket) && socket.Receive(&byte, 1).Ended() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server did not close the connection";
    EXPECT_TRUE(log.WaitFor(LogLevel::Error, ListenTag,
                            "refused pipe client of process " + std::to_string(child) +
                                ": not the host process " + std::to_string(OwnPid())));
    ConnectHost();
}
#endif

TEST_F(PeltoIPCServerTest, ReadingGoesOnAfterMessagesOfTheWrongSize) {
    Platform::PipeEnds events;
    ASSERT_FALSE(Platform::CreatePipe(events));
    RawClient client;
    ASSERT_FALSE(client.Connect());
    client.SendInitialData(8, events.writeEnd.Get());

    std::vector<std::uint8_t> headerAndPayload(16, 0); // the header and its payload written as one message
    const auto header = Pelto::EncodeHeader({Pelto::FixedRecordType, 1, 4});
    std::memcpy(headerAndPayload.data(), header.data(), header.size());
    client.Send(headerAndPayload);
    client.Send(std::vector<std::uint8_t>(5, 0)); // a short header
    client.Send({});                              // an empty message, which reads like a hang-up
    client.SendHeader(1, 4);
    client.Send(std::vector<std::uint8_t>(6, 0)); // more payload than announced
    client.SendHeader(3, 10);
    client.Send(std::vector<std::uint8_t>{0, 1, 2}); // a payload in three messages
    client.Send(std::vector<std::uint8_t>{3, 4, 5});
    client.Send(std::vector<std::uint8_t>{6, 7, 8, 9});

    const auto jobs = rig.TakeJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->header.cmdCode, 3);
    ASSERT_EQ(jobs[0]->header.dataSize, 10u);
    EXPECT_EQ(std::memcmp(jobs[0]->data.get(), "\0\1\2\3\4\5\6\7\10\11", 10), 0);
    EXPECT_TRUE(
        log.WaitFor(LogLevel::Critical, ReaderTag, "ReadFile Failed(header) - 12, " + MessageSizeError));
    EXPECT_TRUE(
        log.WaitFor(LogLevel::Critical, ReaderTag, "ReadFile Failed(header) - 5, " + MessageSizeError));
    EXPECT_TRUE(
        log.WaitFor(LogLevel::Critical, ReaderTag, "ReadFile Failed(header) - 0, " + MessageSizeError));
    EXPECT_TRUE(log.WaitFor(LogLevel::Critical, ReaderTag, "ReadFile Failed(data) - 4, " + MessageSizeError));
    EXPECT_TRUE(rig.queue.TakeOldest() == nullptr);
}

TEST_F(PeltoIPCServerTest, AcceptsACommandOfTheLargestSize) {
    const auto host = ConnectHost();
    const std::vector<std::uint8_t> payload(Pelto::MaxCommandDataSize, 0xAB);
    ASSERT_FALSE(
        host->SendCommand(Pelto::FixedRecordType, Pelto::BrowserCmdCode::ExecuteJavaScript, payload));
    const auto jobs = rig.TakeJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->header.dataSize, Pelto::MaxCommandDataSize);
    EXPECT_EQ(jobs[0]->data[Pelto::MaxCommandDataSize - 1], 0xAB);
}

// Depending on whether the listener has already seen the host's stream arrive, a later client is refused
// or accepted and closed; it is never left waiting.
TEST_F(PeltoIPCServerTest, ALaterClientIsTurnedAwayOnceTheHostHasItsStream) {
    const auto host = ConnectHost();
    // The reader takes the stream a moment after the host sent it; a client before that would be served.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!rig.server.SendCallbackData({Pelto::FixedRecordType, 11, 0}, nullptr) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    RawClient late;
    if (const std::error_code refused = late.Connect()) {
#if defined(_WIN32)
        // Under Wine a pipe whose listener has ended can stay "busy" rather than gone: refused all the same.
        EXPECT_TRUE(refused == std::errc::connection_refused ||
                    refused == std::errc::resource_unavailable_try_again)
            << refused.message();
#else
        EXPECT_EQ(refused, std::errc::connection_refused);
#endif
    } else {
        EXPECT_TRUE(late.WaitClosed());
    }
    EXPECT_TRUE(log.WaitFor(LogLevel::Debug, ListenTag, "Pipe listener ended"));
}

TEST_F(PeltoIPCServerTest, StopEndsTheListenerWithoutServingItsWakeUp) {
    rig.server.Stop();
    rig.server.Stop();
    EXPECT_TRUE(log.WaitFor(LogLevel::Debug, ListenTag, "Pipe listener ended"));
    EXPECT_FALSE(log.Has(LogLevel::Debug, ListenTag, "Pipe client connected"));
}

TEST_F(PeltoIPCServerTest, ShutdownReleasesReadersBlockedInARead) {
    RawClient silent; // blocked before its initial data
    ASSERT_FALSE(silent.Connect());
    ASSERT_TRUE(log.WaitFor(LogLevel::Debug, ListenTag, "Pipe client connected"));
    const auto host = ConnectHost(); // blocked waiting for its next command

    rig.server.Shutdown();
    EXPECT_TRUE(silent.WaitClosed());
    EXPECT_FALSE(host->ReadEvent(5s));
    EXPECT_EQ(host->EventFailure(), std::errc::broken_pipe);
    EXPECT_FALSE(Send(rig.server, Pelto::MakeFixedMessage(Pelto::OnLoadEndEventData{1})));
}

// Two clients connected before either delivered its stream: the later stream replaces the earlier one,
// which the server closes.
TEST_F(PeltoIPCServerTest, ALaterInitialDataReplacesTheEventStream) {
    RawClient first;
    RawClient second;
    ASSERT_FALSE(first.Connect());
    ASSERT_FALSE(second.Connect());
    ASSERT_TRUE(log.WaitFor(LogLevel::Debug, ListenTag, "Pipe client connected", 2));
    Platform::PipeEnds firstEvents;
    Platform::PipeEnds secondEvents;
    ASSERT_FALSE(Platform::CreatePipe(firstEvents));
    ASSERT_FALSE(Platform::CreatePipe(secondEvents));
    first.SendInitialData(8, firstEvents.writeEnd.Get());
    firstEvents.writeEnd.Close();
    ASSERT_TRUE(log.WaitFor(LogLevel::Debug, InitialDataTag, InitialDataLine));
    second.SendInitialData(8, secondEvents.writeEnd.Get());
    secondEvents.writeEnd.Close();
    ASSERT_TRUE(log.WaitFor(LogLevel::Debug, InitialDataTag, InitialDataLine, 2));

    EXPECT_TRUE(Send(rig.server, Pelto::MakeFixedMessage(Pelto::OnLoadEndEventData{2})));
    Sdk::EventReader firstReader(std::move(firstEvents.readEnd));
    Sdk::EventReader secondReader(std::move(secondEvents.readEnd));
    EXPECT_FALSE(firstReader.Read(5s));
    EXPECT_EQ(firstReader.Failure(), std::errc::broken_pipe);
    const auto event = secondReader.Read(5s);
    ASSERT_TRUE(event);
    EXPECT_EQ(Pelto::OnLoadEndEventData::Decode(event->data), Pelto::OnLoadEndEventData{2});
}

TEST_F(PeltoIPCServerTest, AnEventToAHostThatStoppedReadingFailsWithoutEndingTheProcess) {
    Platform::PipeEnds events;
    ASSERT_FALSE(Platform::CreatePipe(events));
    RawClient client;
    ASSERT_FALSE(client.Connect());
    client.SendInitialData(8, events.writeEnd.Get());
    ASSERT_TRUE(log.WaitFor(LogLevel::Debug, InitialDataTag, "event handle"));
    events.readEnd.Close();

    EXPECT_FALSE(Send(rig.server, Pelto::MakeFixedMessage(Pelto::OnLoadEndEventData{1})));
    EXPECT_TRUE(log.WaitFor(LogLevel::Critical, SendTag, "write(header) exception occurred"));
    EXPECT_TRUE(log.WaitFor(LogLevel::Critical, SendTag, "write(cmdData) exception occurred"));
}

// A size past the limit is refused before anything is allocated, and the framing after it is given up.
TEST(PeltoIPCServerLimitTest, ClosesTheConnectionOnAnOversizedCommand) {
    for (const std::uint32_t size : {Pelto::MaxCommandDataSize + 1, 0xFFFF'FFFFu}) {
        SCOPED_TRACE(size);
        LogCapture log;
        ServerRig rig;
        ASSERT_TRUE(rig.server.Start());
        Platform::PipeEnds events;
        ASSERT_FALSE(Platform::CreatePipe(events));
        RawClient client;
        ASSERT_FALSE(client.Connect());
        client.SendInitialData(8, events.writeEnd.Get());
        client.SendHeader(2, size);
        EXPECT_TRUE(client.WaitClosed());
        EXPECT_TRUE(
            log.WaitFor(LogLevel::Error, ReaderTag,
                        "command 2 of " + std::to_string(size) + " bytes exceeds the limit of 16777216"));
        EXPECT_EQ(rig.queue.TakeOldest(), nullptr);
    }
}

} // namespace
} // namespace Vantrel::Testing
