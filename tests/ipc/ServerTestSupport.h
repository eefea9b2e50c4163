// A pipe server in the test process (the test is its host), and a raw client that can break the rules.
#pragma once

#include "ipc/PeltoIPCJobQueue.h"
#include "ipc/PeltoIPCServer.h"
#include "platform/LocalSocket.h"
#include "platform/Process.h"
#include "wire/CommandPipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace Vantrel::Testing {

using namespace std::chrono_literals;

inline std::uint32_t OwnPid() {
    return static_cast<std::uint32_t>(Platform::CurrentProcessId());
}

/// A started server whose commands land in `queue`, as the manager wires it.
struct ServerRig {
    ServerRig()
        : server(OwnPid(), OwnPid(), [this](const Pelto::IPCCmdDataHeader& header, const void* payload) {
              return queue.Enqueue(header, payload);
          }) {}

    /// Takes `count` jobs, waiting at most a few seconds for them; fewer when they do not come.
    std::vector<std::shared_ptr<Pelto::PeltoIPCJobStruct>> TakeJobs(std::size_t count) {
        std::vector<std::shared_ptr<Pelto::PeltoIPCJobStruct>> jobs;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (jobs.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (auto job = queue.TakeOldest()) {
                jobs.push_back(std::move(job));
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        return jobs;
    }

    Pelto::PeltoIPCJobQueue queue;
    PeltoIPCServer server;
};

/// A client that writes whatever messages a test gives it.
struct RawClient {
    /// Connects to the pipe of this process's server, retrying for a few seconds while it is busy (on
    /// Windows every instance may be taken until the listener makes the next one).
    std::error_code Connect() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            const std::error_code error =
                Platform::LocalSocket::Connect(Pelto::MakePipeName(OwnPid()), socket);
            if (error != std::errc::resource_unavailable_try_again ||
                std::chrono::steady_clock::now() >= deadline)
                return error;
            std::this_thread::sleep_for(1ms);
        }
    }

    void Send(std::span<const std::uint8_t> message) const {
        const Platform::IoResult sent = socket.Send(message.data(), message.size());
        ASSERT_FALSE(sent.error) << sent.error.message();
    }

    void SendHeader(std::int32_t code, std::uint32_t dataSize) const {
        Send(Pelto::EncodeHeader({Pelto::FixedRecordType, code, dataSize}));
    }

    /// Initial data of `size` bytes, carrying `handle` unless it is InvalidHandle.
    void SendInitialData(std::size_t size, Platform::NativeHandle handle) const {
        const std::vector<std::uint8_t> bytes(size, 0x5A);
        const Platform::IoResult sent = handle == Platform::InvalidHandle
                                            ? socket.Send(bytes.data(), bytes.size())
                                            : socket.SendWithHandle(bytes.data(), bytes.size(), handle);
        ASSERT_FALSE(sent.error) << sent.error.message();
    }

    /// True once the server has closed the connection, waiting at most `timeout`.
    bool WaitClosed(std::chrono::milliseconds timeout = 5s) const {
        auto received = std::async(std::launch::async, [this] {
            std::uint8_t byte = 0;
            return socket.Receive(&byte, 1);
        });
        if (received.wait_for(timeout) != std::future_status::ready) {
            socket.Shutdown(); // ends the receive: not closed by the server
            received.wait();
            return false;
        }
        const Platform::ReceiveResult got = received.get();
        return got.Ended() || got.error == std::errc::connection_reset; // reset: closed before being accepted
    }

    Platform::LocalSocket socket;
};

} // namespace Vantrel::Testing
