#include "ipc/PeltoIPCServer.h"

#include "log/Log.h"
#include "platform/UiThread.h"
#include "wire/ByteOrder.h"
#include "wire/CommandPipe.h"

#include <array>
#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

namespace Vantrel {

namespace {

constexpr const char* ListenTag = "Vantrel::PeltoIPCServer::PipeListenThreadFunc";
constexpr const char* ReaderTag = "Vantrel::PeltoIPCServer::HandlePipe";

// What a message of the wrong length is reported with, as a too-small read of a message pipe reports it.
int MessageSizeError() {
    return std::make_error_code(std::errc::message_size).value();
}

void* AsPointer(std::uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// An abstract socket name starts with a NUL byte, shown as '@' as the system's tools show it.
std::string ListenFailure(const std::string& name, const std::error_code& error) {
    const std::string shown = !name.empty() && name.front() == '\0' ? "@" + name.substr(1) : name;
    if (error == std::errc::address_in_use)
        return "the command pipe " + shown + " is taken by another process";
    return "cannot create the command pipe " + shown + ": " + error.message();
}

} // namespace

PeltoIPCServer::PeltoIPCServer(std::uint32_t ownProcessId, std::uint32_t hostPid, Callback commandCallback)
    : callback(std::move(commandCallback)), processId(ownProcessId), hostProcessId(hostPid) {}

PeltoIPCServer::~PeltoIPCServer() {
    Shutdown();
}

bool PeltoIPCServer::Start() {
    constexpr const char* Tag = "Vantrel::PeltoIPCServer::Start";
    running = true;
    pipeName = Pelto::MakePipeName(processId);
    const std::error_code error = Platform::LocalSocket::Listen(pipeName, listenPipe);
    Log(LogLevel::Info, Tag, "Create pipe: %p", AsPointer(processId));
    // Log texts are the same on every system, so they keep their Windows wording ("CreateNamedPipeW" here,
    // "ReadFile" in the reader) where a socket stands for the pipe.
    if (error) {
        Log(LogLevel::Error, Tag, "CreateNamedPipeW failed, err: %d", error.value());
        startFailure = ListenFailure(pipeName, error);
        running = false;
        return false;
    }
    startFailure.clear();
    listening = true;
    try {
        listenThread = std::thread(&PeltoIPCServer::PipeListenThreadFunc, this);
    } catch (const std::system_error& failure) {
        Log(LogLevel::Critical, Tag, "could not start the listener, err: %d", failure.code().value());
        startFailure = "could not start the command pipe's listener: " + failure.code().message();
        running = false;
        listening = false;
        return false;
    }
    return true;
}

void PeltoIPCServer::PipeListenThreadFunc() {
    try {
        while (listening) {
            Platform::LocalSocket client;
            const std::error_code error = listenPipe.Accept(client);
            if (!listening) {
                break; // Stop, Shutdown or a served host cleared it; this connection is not served
            }
            if (error) {
                // Keeps a persistent failure (out of descriptors) from spinning.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (AdmitClient(client)) {
                StartReader(std::move(client));
            }
        }
    } catch (...) {
        Log(LogLevel::Critical, ListenTag, "PipeListenThreadFunc exception occurred");
        running = false;
    }
    CloseListenPipe();
    Log(LogLevel::Debug, ListenTag, "Pipe listener ended");
}

// Later clients are turned away at once (refused, or closed while waiting) instead of waiting unserved.
void PeltoIPCServer::CloseListenPipe() {
    const std::lock_guard guard(pipesLock);
    listenPipe.Close();
}

// Only the host may drive this process. Our own process connects only to wake the listener.
bool PeltoIPCServer::AdmitClient(const Platform::LocalSocket& client) const {
    std::uint32_t peer = 0;
    if (const std::error_code error = client.PeerProcessId(peer)) {
        Log(LogLevel::Error, ListenTag, "could not identify the pipe client, err: %d", error.value());
        return false;
    }
    if (peer == hostProcessId) {
        return true;
    }
    if (peer != processId) {
        Log(LogLevel::Error, ListenTag, "refused pipe client of process %u: not the host process %u", peer,
            hostProcessId);
    }
    return false;
}

void PeltoIPCServer::StartReader(Platform::LocalSocket client) {
    const std::lock_guard guard(pipesLock);
    JoinFinishedReaders();
    Reader& reader = readerThreads.emplace_back();
    reader.pipe = std::move(client);
    reader.thread = std::thread(&PeltoIPCServer::HandlePipe, this, std::ref(reader));
    Log(LogLevel::Debug, ListenTag, "Pipe client connected, %p",
        AsPointer(static_cast<std::uintptr_t>(reader.pipe.Get())));
}

// Called with pipesLock held. A finished reader has nothing left to do but return.
void PeltoIPCServer::JoinFinishedReaders() {
    for (auto it = readerThreads.begin(); it != readerThreads.end();) {
        if (it->finished) {
            it->thread.join();
            it = readerThreads.erase(it);
        } else {
            ++it;
        }
    }
}

void PeltoIPCServer::HandlePipe(Reader& reader) {
    try {
        if (GetInitialData(reader.pipe)) {
            while (running && ReadCommand(reader.pipe)) {
            }
        }
    } catch (...) {
        Log(LogLevel::Critical, ReaderTag, "exception occurred");
        running = false;
    }
    FinishReader(reader);
}

// The pipe is closed under the lock so that Shutdown never shuts down a descriptor number reused elsewhere.
void PeltoIPCServer::FinishReader(Reader& reader) {
    const std::lock_guard guard(pipesLock);
    reader.pipe.Close();
    reader.finished = true;
}

bool PeltoIPCServer::GetInitialData(const Platform::LocalSocket& pipe) {
    constexpr const char* Tag = "Vantrel::PeltoIPCServer::GetInitialData";
    std::array<std::uint8_t, 8> hostHandle{};
    std::vector<Platform::StreamHandle> handles;
    const Platform::ReceiveResult got =
        pipe.ReceiveWithHandles(hostHandle.data(), hostHandle.size(), handles);
    if (got.error || got.Ended()) {
        return false;
    }
    // The descriptor is the event handle; a message without exactly one is as invalid as a wrong size.
    if (got.messageSize != hostHandle.size() || handles.size() != 1) {
        Log(LogLevel::Error, Tag, "received invalid data size %u", static_cast<unsigned>(got.messageSize));
        return false;
    }
    // One host per process: the listener serves nobody else once this one has its event handle. Cleared
    // before the handle is in place, so that a client arriving once events flow is never served.
    listening = false;
    const auto here = static_cast<long long>(handles.front().Get());
    StoreWriteHandle(std::make_shared<const Platform::StreamHandle>(std::move(handles.front())));
    // Logged once the handle is in place (and any handle it replaced is closed): events sent after this
    // line go to this host.
    Log(LogLevel::Debug, Tag, "event handle 0x%llx of the host is %lld here",
        static_cast<unsigned long long>(Pelto::LoadLE<std::uint64_t>(hostHandle.data())), here);
    return true;
}

// One command: the header message, then as many payload messages as it takes. False ends the reader.
bool PeltoIPCServer::ReadCommand(const Platform::LocalSocket& pipe) {
    std::array<std::uint8_t, Pelto::IPCCmdDataHeaderSize> headerBytes{};
    const Platform::ReceiveResult got = pipe.Receive(headerBytes.data(), headerBytes.size());
    if (got.Ended()) {
        Log(LogLevel::Debug, ReaderTag, "Pipe client disconnected");
        return false;
    }
    if (got.error || got.messageSize != headerBytes.size()) {
        const int error = got.error ? got.error.value() : MessageSizeError();
        // The Windows wording, as every log text of the server (see Start).
        Log(LogLevel::Critical, ReaderTag, "ReadFile Failed(header) - %d, %d", static_cast<int>(got.bytes),
            error);
        return !got.error; // a broken connection ends; a mis-sized message is lost and reading goes on
    }
    const Pelto::IPCCmdDataHeader header = *Pelto::DecodeHeader(headerBytes);
    if (header.dataSize > Pelto::MaxCommandDataSize) {
        Log(LogLevel::Error, ReaderTag, "command %d of %u bytes exceeds the limit of %u, closing the pipe",
            header.cmdCode, header.dataSize, Pelto::MaxCommandDataSize);
        return false;
    }
    // At least one byte, so that a command without payload still gets a non-null buffer.
    const auto data = std::make_unique_for_overwrite<std::uint8_t[]>(header.dataSize + 1);
    const PayloadRead read = ReadPayload(pipe, data.get(), header.dataSize);
    if (read == PayloadRead::Complete && callback) {
        callback(header, data.get());
    }
    return read != PayloadRead::Broken;
}

PeltoIPCServer::PayloadRead PeltoIPCServer::ReadPayload(const Platform::LocalSocket& pipe, std::uint8_t* data,
                                                        std::uint32_t size) {
    std::uint32_t received = 0;
    while (received < size) {
        const Platform::ReceiveResult got = pipe.Receive(data + received, size - received);
        if (got.error || got.Ended() || got.Truncated()) {
            const int error = got.error ? got.error.value() : MessageSizeError();
            Log(LogLevel::Critical, ReaderTag, "ReadFile Failed(data) - %d, %d", static_cast<int>(got.bytes),
                error);
            return got.Truncated() ? PayloadRead::Dropped : PayloadRead::Broken;
        }
        received += static_cast<std::uint32_t>(got.bytes);
    }
    return PayloadRead::Complete;
}

bool PeltoIPCServer::SendCallbackData(const Pelto::IPCCmdDataHeader& header, const void* payload) {
    PELTO_ASSERT_UI_THREAD();
    constexpr const char* Tag = "Vantrel::PeltoIPCServer::SendCallbackData";
    const std::shared_ptr<const Platform::StreamHandle> events = LoadWriteHandle();
    if (!events) {
        return false;
    }
    const auto headerBytes = Pelto::EncodeHeader(header);
    const Platform::IoResult headerWrite = events->Write(headerBytes.data(), headerBytes.size());
    if (headerWrite.error || headerWrite.bytes != headerBytes.size()) {
        Log(LogLevel::Critical, Tag, "write(header) exception occurred");
    }
    Log(LogLevel::Debug, Tag, "SendCallbackData Write(header) : %d", static_cast<int>(headerWrite.bytes));
    Platform::IoResult dataWrite;
    if (payload == nullptr && header.dataSize != 0) {
        dataWrite.error = std::make_error_code(std::errc::bad_address);
    } else {
        dataWrite = events->Write(payload, header.dataSize);
    }
    const bool written = !dataWrite.error && dataWrite.bytes == header.dataSize;
    if (!written) {
        Log(LogLevel::Critical, Tag, "write(cmdData) exception occurred");
    }
    Log(LogLevel::Debug, Tag, "SendCallbackData Write(cmdData) : %d", static_cast<int>(dataWrite.bytes));
    return written;
}

void PeltoIPCServer::Stop() {
    running = false;
    listening = false;
    // Connecting is what wakes the listener from its wait for a client; the connection closes at once.
    if (!pipeName.empty()) {
        Platform::LocalSocket wakeUp;
        static_cast<void>(Platform::LocalSocket::Connect(pipeName, wakeUp));
    }
}

void PeltoIPCServer::Shutdown() {
    Stop();
    // Also ends a wait for a client that the wake-up connection could not reach (out of descriptors).
    {
        const std::lock_guard guard(pipesLock);
        if (listenPipe.Valid()) {
            listenPipe.Shutdown();
        }
    }
    if (listenThread.joinable()) {
        listenThread.join();
    }
    CloseListenPipe(); // when the listener never ran
    // The listener has ended, so no reader is added from here on.
    std::list<Reader> readers;
    {
        const std::lock_guard guard(pipesLock);
        for (Reader& reader : readerThreads) {
            if (reader.pipe.Valid()) {
                reader.pipe.Shutdown();
            }
        }
        readers.splice(readers.end(), readerThreads);
    }
    for (Reader& reader : readers) {
        if (reader.thread.joinable()) {
            reader.thread.join();
        }
    }
    // Only now: a reader still taking its initial data could otherwise install a new handle after this.
    StoreWriteHandle(nullptr);
}

std::shared_ptr<const Platform::StreamHandle> PeltoIPCServer::LoadWriteHandle() const {
    const std::lock_guard guard(writeHandleLock);
    return writeHandle;
}

void PeltoIPCServer::StoreWriteHandle(std::shared_ptr<const Platform::StreamHandle> handle) {
    std::shared_ptr<const Platform::StreamHandle> previous;
    {
        const std::lock_guard guard(writeHandleLock);
        previous = std::exchange(writeHandle, std::move(handle));
    }
    // The replaced handle closes here, outside the lock, once no event write holds it any more.
}

} // namespace Vantrel
