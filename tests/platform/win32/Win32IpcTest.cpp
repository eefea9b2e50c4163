// The Windows transport: the message-mode named pipe with its ready event and handle duplication, and
// anonymous pipes.
#include "platform/LocalSocket.h"
#include "platform/Pipe.h"
#include "platform/Random.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <string>
#include <thread>

namespace Vantrel::Platform {
namespace {

using namespace std::chrono_literals;

std::string UniqueLast() {
    return "PeltoTestPipe" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(UnpredictableNumber());
}

// A listener, one client connected to it, and the server's end of that connection.
struct Connected {
    // Listen must come first, since a Connect with no listener is refused (see
    // NoListenerRefusesTheConnection). Accept blocks until a client arrives, so it runs on another
    // thread while this one connects. If Listen fails, the other two errors stay empty, and Ok
    // reports only the listen failure.
    explicit Connected(const std::string& last = UniqueLast()) : name("\\\\.\\pipe\\" + last) {
        listenError = LocalSocket::Listen(name, listener);
        if (listenError)
            return;
        // The lambda captures by reference. This is sound because accepted.get() below waits for
        // it before the constructor returns.
        auto accepted = std::async(std::launch::async, [&] { return listener.Accept(server); });
        connectError = LocalSocket::Connect(name, client);
        acceptError = accepted.get();
    }
    bool Ok() const { return !listenError && !connectError && !acceptError; }

    std::string name;
    LocalSocket listener;
    LocalSocket server;
    LocalSocket client;
    // Each step keeps its own error so that a failed ASSERT can print which of the three went
    // wrong.
    std::error_code listenError;
    std::error_code connectError;
    std::error_code acceptError;
};

TEST(NamedPipeTest, EachSendIsOneMessageAndShortBuffersReportTheWholeSize) {
    Connected pipe;
    ASSERT_TRUE(pipe.Ok()) << pipe.listenError << pipe.connectError << pipe.acceptError;
    const std::string header(12, 'h');
    const std::string payload(5000, 'p');
    // The pipe's buffer is smaller than the payload: the sender waits for the reader.
    auto sent = std::async(std::launch::async, [&] {
        // Four messages are sent in order: 12 bytes, an empty one, 5000 bytes, then "end". They
        // run on another thread because the 5000-byte send waits until the server reads it.
        return !pipe.client.Send(header.data(), header.size()).error && !pipe.client.Send(nullptr, 0).error &&
               !pipe.client.Send(payload.data(), payload.size()).error && !pipe.client.Send("end", 3).error;
    });

    // 64 bytes holds the header and "end" but not the 5000-byte payload, so only the third receive
    // is cut.
    std::array<char, 64> buffer{};
    ReceiveResult got = pipe.server.Receive(buffer.data(), buffer.size());
    EXPECT_FALSE(got.error);
    EXPECT_EQ(got.bytes, 12u);
    EXPECT_FALSE(got.Truncated());
    got = pipe.server.Receive(buffer.data(), buffer.size());
    EXPECT_EQ(got.bytes, 0u) << "an empty message is a message";
    EXPECT_FALSE(got.Ended());
    got = pipe.server.Receive(buffer.data(), buffer.size());
    // A cut receive fills all 64 bytes, while messageSize still reports the whole 5000.
    EXPECT_EQ(got.bytes, buffer.size());
    EXPECT_EQ(got.messageSize, payload.size());
    EXPECT_TRUE(got.Truncated());
    got = pipe.server.Receive(buffer.data(), buffer.size());
    EXPECT_EQ(std::string(buffer.data(), got.bytes), "end") << "the rest of a cut message is dropped";
    // The sender's result is read last, after all four messages have been taken off the pipe, so
    // none of its sends can still be waiting.
    EXPECT_TRUE(sent.get());
}

TEST(NamedPipeTest, ServerKnowsTheClientsProcessAndSeesItsEnd) {
    Connected pipe;
    ASSERT_TRUE(pipe.Ok());
    std::uint32_t peer = 0;
    // PeerProcessId returns an error code, so ASSERT_FALSE means success. Both ends live in this
    // process, so each peer id is our own.
    ASSERT_FALSE(pipe.server.PeerProcessId(peer));
    EXPECT_EQ(peer, ::GetCurrentProcessId());
    peer = 0;
    ASSERT_FALSE(pipe.client.PeerProcessId(peer)) << "the client's end names the server";
    EXPECT_EQ(peer, ::GetCurrentProcessId());
    // Once the client closes, the server's next Receive must report the end rather than block.
    pipe.client.Close();
    std::array<char, 16> buffer{};
    EXPECT_TRUE(pipe.server.Receive(buffer.data(), buffer.size()).Ended());
}

TEST(NamedPipeTest, NoListenerRefusesTheConnection) {
    LocalSocket client;
    // Nothing listens on a fresh unique name, so the connection is refused instead of waiting.
    EXPECT_EQ(LocalSocket::Connect("\\\\.\\pipe\\" + UniqueLast(), client), std::errc::connection_refused);
}

// Wine 8 ignores FILE_FLAG_FIRST_PIPE_INSTANCE.
bool RunsUnderWine() {
    // Wine is detected by whether ntdll exports wine_get_version. GetModuleHandleW only looks up a
    // module that is already loaded and loads nothing.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(NamedPipeTest, NameTakenByAnotherCannotBeListenedOn) {
    if (RunsUnderWine())
        GTEST_SKIP() << "Wine does not refuse a second first instance";
    Connected pipe;
    ASSERT_TRUE(pipe.Ok());
    LocalSocket second;
    // Listen returns an error code, so true here means the second listener on a name already held
    // was refused.
    EXPECT_TRUE(LocalSocket::Listen(pipe.name, second)) << "the first instance must be the listener's own";
}

TEST(NamedPipeTest, ListenerSignalsTheReadyEventNamedAfterThePipe) {
    const std::string last = UniqueLast();
    const std::wstring eventName = L"Local\\" + std::wstring(last.begin(), last.end());
    // An auto-reset event is created unsignalled before any listener exists, so a signal seen
    // after Listen can only come from Listen. The zero-timeout wait checks that it starts unset.
    const HANDLE ready = ::CreateEventW(nullptr, FALSE, FALSE, eventName.c_str());
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(::WaitForSingleObject(ready, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    LocalSocket listener;
    ASSERT_FALSE(LocalSocket::Listen("\\\\.\\pipe\\" + last, listener));
    EXPECT_EQ(::WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
    ::CloseHandle(ready);
}

TEST(NamedPipeTest, ListenerServesOneClientAfterAnother) {
    Connected pipe;
    ASSERT_TRUE(pipe.Ok());
    LocalSocket server;
    // Accept runs on another thread because it blocks until the Connect below. The first
    // connection stays open meanwhile.
    auto accepted = std::async(std::launch::async, [&] { return pipe.listener.Accept(server); });
    LocalSocket client;
    ASSERT_FALSE(LocalSocket::Connect(pipe.name, client));
    ASSERT_FALSE(accepted.get());
    ASSERT_FALSE(client.Send("second", 6).error);
    std::array<char, 16> buffer{};
    const ReceiveResult got = server.Receive(buffer.data(), buffer.size());
    // The text arrives at the new server end, so the second connection is a separate pipe
    // instance.
    EXPECT_EQ(std::string(buffer.data(), got.bytes), "second");
}

TEST(NamedPipeTest, ShutdownEndsABlockedReceiveAndABlockedAccept) {
    Connected pipe;
    ASSERT_TRUE(pipe.Ok());
    auto receive = std::async(std::launch::async, [&] {
        std::array<char, 16> buffer{};
        return pipe.server.Receive(buffer.data(), buffer.size());
    });
    LocalSocket next;
    auto accept = std::async(std::launch::async, [&] { return pipe.listener.Accept(next); });
    std::this_thread::sleep_for(100ms); // let both block (either way they must end)
    // Shutting down the server end must wake the blocked Receive as an end. Shutting down the
    // listener must make the pending Accept return an error.
    pipe.server.Shutdown();
    pipe.listener.Shutdown();
    // The 10-second bound turns a hang into a test failure instead of a stuck run.
    ASSERT_EQ(receive.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(receive.get().Ended());
    ASSERT_EQ(accept.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(accept.get());
}

TEST(NamedPipeTest, HandleSentIsDuplicatedIntoTheServerAndWorksThere) {
    Connected pipe;
    ASSERT_TRUE(pipe.Ok());
    PipeEnds events;
    ASSERT_FALSE(CreatePipe(events));
    const std::array<std::uint8_t, 8> ignored{};
    // The eight payload bytes are not checked. The anonymous pipe's write end travels with the
    // message and is duplicated into the server.
    ASSERT_FALSE(pipe.client.SendWithHandle(ignored.data(), ignored.size(), events.writeEnd.Get()).error);
    // With our copy closed, the server's duplicate is the only write end, which is what lets the
    // read at the end see zero bytes.
    events.writeEnd.Close();

    std::array<std::uint8_t, 8> value{};
    std::vector<StreamHandle> handles;
    const ReceiveResult got = pipe.server.ReceiveWithHandles(value.data(), value.size(), handles);
    ASSERT_FALSE(got.error);
    EXPECT_EQ(got.messageSize, 8u);
    ASSERT_EQ(handles.size(), 1u);
    ASSERT_FALSE(handles.front().Write("event", 5).error);
    handles.clear(); // the last write end: the reader then sees the end

    std::array<char, 16> buffer{};
    const IoResult read = events.readEnd.Read(buffer.data(), buffer.size(), 5s);
    EXPECT_EQ(std::string(buffer.data(), read.bytes), "event");
    EXPECT_EQ(events.readEnd.Read(buffer.data(), buffer.size(), 5s).bytes, 0u);
}

TEST(NamedPipeTest, MessageThatNamesNoPipeCarriesNoHandle) {
    Connected pipe;
    ASSERT_TRUE(pipe.Ok());
    // Both values go through plain Send, not SendWithHandle: an arbitrary number and the server's
    // own handle value. ReceiveWithHandles must turn neither into a handle.
    const std::uint64_t bogus = 0x7ffffff0;
    ASSERT_FALSE(pipe.client.Send(&bogus, sizeof bogus).error);
    const std::uint64_t own = static_cast<std::uint64_t>(pipe.server.Get());
    ASSERT_FALSE(pipe.client.Send(&own, sizeof own).error);
    for (int i = 0; i < 2; ++i) {
        std::array<std::uint8_t, 8> value{};
        std::vector<StreamHandle> handles;
        EXPECT_FALSE(pipe.server.ReceiveWithHandles(value.data(), value.size(), handles).error);
        EXPECT_TRUE(handles.empty()) << i;
    }
}

TEST(AnonymousPipeTest, ReadWaitsAtMostTheTimeoutAndSeesTheEnd) {
    PipeEnds ends;
    ASSERT_FALSE(CreatePipe(ends));
    std::array<char, 16> buffer{};
    // An empty pipe with a 20 ms timeout gives timed_out. Once data is waiting, even a 0 ms
    // timeout returns it.
    EXPECT_EQ(ends.readEnd.Read(buffer.data(), buffer.size(), 20ms).error, std::errc::timed_out);
    ASSERT_FALSE(ends.writeEnd.Write("abc", 3).error);
    const IoResult got = ends.readEnd.Read(buffer.data(), buffer.size(), 0ms);
    EXPECT_EQ(std::string(buffer.data(), got.bytes), "abc");
    ends.writeEnd.Close();
    const IoResult end = ends.readEnd.Read(buffer.data(), buffer.size(), 5s);
    EXPECT_FALSE(end.error);
    // Zero bytes with no error is how the end shows once the only writer is closed.
    EXPECT_EQ(end.bytes, 0u);
}

TEST(AnonymousPipeTest, WriteWithoutAReaderIsABrokenPipe) {
    PipeEnds ends;
    ASSERT_FALSE(CreatePipe(ends));
    // With the read end closed first, the write fails with broken_pipe instead of blocking.
    ends.readEnd.Close();
    EXPECT_EQ(ends.writeEnd.Write("x", 1).error, std::errc::broken_pipe);
}

} // namespace
} // namespace Vantrel::Platform
