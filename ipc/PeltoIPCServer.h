// The main process's end of the host link: accepts the host, frames its commands, writes events back.
#pragma once

#include "platform/LocalSocket.h"
#include "platform/Pipe.h"
#include "wire/IPCCmdDataHeader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Vantrel {

/// Serves the command pipe of one pelto main process. A listener thread accepts the host's
/// connection; one reader thread per connection frames commands and hands them to `callback`.
/// Events go back through the stream handle the host delivers as its initial data.
class PeltoIPCServer {
public:
    /// Receives every complete command on a reader thread. The payload is valid only during the call and
    /// never null: a command without payload gets an empty buffer. The result is not used.
    using Callback = std::function<bool(const Pelto::IPCCmdDataHeader& header, const void* payload)>;

    /// `processId` is this process (it names the pipe); only a client running as `hostProcessId` is served.
    PeltoIPCServer(std::uint32_t processId, std::uint32_t hostProcessId, Callback callback);
    /// Shuts the server down.
    ~PeltoIPCServer();
    PeltoIPCServer(const PeltoIPCServer&) = delete;
    PeltoIPCServer& operator=(const PeltoIPCServer&) = delete;

    /// Creates the pipe and starts the listener; false when either fails.
    bool Start();
    /// Why the last Start failed, in one line for whoever started pelto; empty when it did not fail.
    const std::string& StartFailure() const { return startFailure; }

    /// Writes one event: the header, then `header.dataSize` bytes of `payload` (nothing for size 0).
    /// False when no host has delivered its initial data yet (nothing is written) or the payload write
    /// failed. Main thread only, so events never interleave.
    bool SendCallbackData(const Pelto::IPCCmdDataHeader& header, const void* payload);

    /// Clears `running` and `listening` and wakes the listener, which ends without serving the wake-up.
    /// Readers end at their next message; Shutdown releases them. Any thread, any number of times.
    void Stop();

    /// Stop(), then closes the event handle, releases readers blocked in a read and joins every thread.
    /// Does not wait for the host. Must not be called from `callback`.
    void Shutdown();

private:
    struct Reader {
        Platform::LocalSocket pipe;
        std::thread thread;
        bool finished = false;
    };
    enum class PayloadRead { Complete, Dropped, Broken };

    void PipeListenThreadFunc();
    bool AdmitClient(const Platform::LocalSocket& client) const;
    void StartReader(Platform::LocalSocket client);
    void JoinFinishedReaders();
    void HandlePipe(Reader& reader);
    void FinishReader(Reader& reader);
    void CloseListenPipe();
    bool GetInitialData(const Platform::LocalSocket& pipe);
    bool ReadCommand(const Platform::LocalSocket& pipe);
    PayloadRead ReadPayload(const Platform::LocalSocket& pipe, std::uint8_t* data, std::uint32_t size);
    std::shared_ptr<const Platform::StreamHandle> LoadWriteHandle() const;
    void StoreWriteHandle(std::shared_ptr<const Platform::StreamHandle> handle);

    std::string pipeName;
    std::string startFailure;
    std::atomic<bool> running{false};
    std::atomic<bool> listening{false};
    // Shared so that a handle replaced by a later client stays open until an event write in progress ends.
    // A plain lock rather than std::atomic<std::shared_ptr>: the library's lock-bit implementation of the
    // latter is invisible to the thread sanitizer, and the pointer is only copied under it.
    mutable std::mutex writeHandleLock;
    std::shared_ptr<const Platform::StreamHandle> writeHandle;
    Platform::LocalSocket listenPipe;
    std::thread listenThread;
    std::mutex pipesLock; // guards readerThreads, and the closing of every pipe against Shutdown
    std::list<Reader> readerThreads;
    Callback callback;
    std::uint32_t processId;
    std::uint32_t hostProcessId;
};

} // namespace Vantrel
