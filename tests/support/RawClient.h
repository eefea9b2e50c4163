// A client of a pelto pipe that writes whatever messages a test gives it, as no host would.
#pragma once

#include "platform/LocalSocket.h"
#include "platform/Process.h"
#include "wire/CommandPipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <span>
#include <thread>
#include <vector>

namespace Vantrel::Testing {

using namespace std::chrono_literals;

inline std::uint32_t OwnPid() {
    return static_cast<std::uint32_t>(Platform::CurrentProcessId());
}

/// A client that writes whatever messages a test gives it.
struct RawClient {
    /// Connects to the pipe of the server in process `serverPid`, retrying for a few seconds while it is busy
    /// (on Windows every instance may be taken until the listener makes the next one).
    std::error_code Connect(std::uint32_t serverPid = OwnPid()) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            const std::error_code error =
                Platform::LocalSocket::Connect(Pelto::MakePipeName(serverPid), socket);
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
