// Windows only: the command link as a message-mode named pipe. Every handle is overlapped, so that Shutdown
// can end a read or a wait for a client that another thread is blocked in.
#include "platform/LocalSocket.h"

#include "platform/win32/Win32.h"

#include <climits>
#include <cstring>
#include <utility>

namespace Vantrel::Platform {
namespace {

// Buffer quota of each direction of a pipe instance; not a limit on the size of a message.
constexpr DWORD PipeBufferSize = 2096;

HANDLE AsHandle(NativeHandle handle) {
    return Win32::AsHandle(handle);
}

NativeHandle AsNative(HANDLE handle) {
    return reinterpret_cast<NativeHandle>(handle);
}

// Runs one overlapped operation to its end. `start` issues it with the OVERLAPPED it is given; the result
// is the error it ended with (ERROR_SUCCESS, ERROR_MORE_DATA for a message longer than the buffer, ...).
template <typename Operation> DWORD Complete(HANDLE handle, DWORD& bytes, Operation start) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr)
        return ::GetLastError();
    bytes = 0;
    DWORD error = start(overlapped) ? ERROR_SUCCESS : ::GetLastError();
    if (error == ERROR_IO_PENDING)
        error = ::GetOverlappedResult(handle, &overlapped, &bytes, TRUE) ? ERROR_SUCCESS : ::GetLastError();
    else if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA)
        ::GetOverlappedResult(handle, &overlapped, &bytes, FALSE);
    ::CloseHandle(overlapped.hEvent);
    return error;
}

HANDLE CreateInstance(const std::wstring& name, bool first) {
    const DWORD openMode =
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return ::CreateNamedPipeW(name.c_str(), openMode,
                              PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT |
                                  PIPE_REJECT_REMOTE_CLIENTS,
                              PIPE_UNLIMITED_INSTANCES, PipeBufferSize, PipeBufferSize, 0, nullptr);
}

// The ready event, signalled once the pipe exists. Its name is the pipe's last component in the session's
// namespace: the pipe's own path is no valid event name.
void SignalReady(std::string_view pipeName) {
    const std::string_view last = pipeName.substr(pipeName.find_last_of('\\') + 1);
    const HANDLE ready = ::CreateEventW(nullptr, FALSE, FALSE, (L"Local\\" + Win32::Widen(last)).c_str());
    if (ready != nullptr) {
        ::SetEvent(ready);
        ::CloseHandle(ready);
    }
}

// Reads and drops what is left of a message that did not fit.
void DiscardRest(HANDLE pipe) {
    char scratch[512];
    DWORD got = 0;
    while (Complete(pipe, got, [&](OVERLAPPED& overlapped) {
               return ::ReadFile(pipe, scratch, sizeof scratch, nullptr, &overlapped);
           }) == ERROR_MORE_DATA) {
    }
}

} // namespace

std::error_code LocalSocket::Listen(std::string_view name, LocalSocket& listener) {
    // The first instance must be ours: a process that took the name before us is refused, not served.
    const std::wstring wideName = Win32::Widen(name);
    const HANDLE instance = CreateInstance(wideName, true);
    if (instance == INVALID_HANDLE_VALUE)
        return Win32::LastError();
    listener = LocalSocket(AsNative(instance));
    listener.pipeName = wideName;
    SignalReady(name);
    return {};
}

std::error_code LocalSocket::Connect(std::string_view name, LocalSocket& socket) {
    const HANDLE pipe =
        ::CreateFileW(Win32::Widen(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return std::make_error_code(std::errc::connection_refused); // nobody listens yet
        return Win32::ErrorCode(error);
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) {
        const std::error_code error = Win32::LastError();
        ::CloseHandle(pipe);
        return error;
    }
    socket = LocalSocket(AsNative(pipe));
    return {};
}

// The waiting instance becomes the client's; a fresh one waits for the next client.
std::error_code LocalSocket::Accept(LocalSocket& client) {
    const HANDLE instance = AsHandle(handle.Get());
    DWORD unused = 0;
    const DWORD error = Complete(
        instance, unused, [&](OVERLAPPED& overlapped) { return ::ConnectNamedPipe(instance, &overlapped); });
    // A client that connected between the instance's creation and the wait is connected all the same.
    if (error != ERROR_SUCCESS && error != ERROR_PIPE_CONNECTED) {
        ::DisconnectNamedPipe(instance); // a client that came and went leaves the instance reusable
        return Win32::ErrorCode(error);
    }
    const HANDLE next = CreateInstance(pipeName, false);
    client = LocalSocket(handle.Release());
    if (next != INVALID_HANDLE_VALUE)
        handle = StreamHandle(AsNative(next));
    return {};
}

// The server's end names the client, the client's end the server.
std::error_code LocalSocket::PeerProcessId(std::uint32_t& processId) const {
    const HANDLE pipe = AsHandle(handle.Get());
    DWORD flags = 0;
    ULONG peer = 0;
    if (!::GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr))
        return Win32::LastError();
    const BOOL known = (flags & PIPE_SERVER_END) != 0 ? ::GetNamedPipeClientProcessId(pipe, &peer)
                                                      : ::GetNamedPipeServerProcessId(pipe, &peer);
    if (!known)
        return Win32::LastError();
    processId = peer;
    return {};
}

IoResult LocalSocket::Send(const void* data, std::size_t size) const {
    if (size > UINT_MAX)
        return {0, std::make_error_code(std::errc::message_size)};
    const HANDLE pipe = AsHandle(handle.Get());
    DWORD written = 0;
    const DWORD error = Complete(pipe, written, [&](OVERLAPPED& overlapped) {
        return ::WriteFile(pipe, data, static_cast<DWORD>(size), nullptr, &overlapped);
    });
    return {written, error == ERROR_SUCCESS ? std::error_code{} : Win32::ErrorCode(error)};
}

// The handle is duplicated into the pipe's server process and its value there is the message.
IoResult LocalSocket::SendWithHandle(const void*, std::size_t, NativeHandle sent) const {
    ULONG server = 0;
    if (!::GetNamedPipeServerProcessId(AsHandle(handle.Get()), &server))
        return {0, Win32::LastError()};
    const HANDLE peer = ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, server);
    if (peer == nullptr)
        return {0, Win32::LastError()};
    HANDLE duplicate = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), AsHandle(sent), peer, &duplicate, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        const std::error_code error = Win32::LastError();
        ::CloseHandle(peer);
        return {0, error};
    }
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(duplicate));
    const IoResult result = Send(&value, sizeof value);
    if (result.error) // the peer never learns of it: close it there
        ::DuplicateHandle(peer, duplicate, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
    ::CloseHandle(peer);
    return result;
}

ReceiveResult LocalSocket::ReceiveMessage(void* buffer, std::size_t capacity,
                                          std::vector<StreamHandle>* handles) const {
    const HANDLE pipe = AsHandle(handle.Get());
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(capacity, UINT_MAX));
    DWORD got = 0;
    const DWORD error = Complete(pipe, got, [&](OVERLAPPED& overlapped) {
        return ::ReadFile(pipe, buffer, asked, nullptr, &overlapped);
    });
    ReceiveResult result;
    result.bytes = got;
    result.messageSize = got;
    switch (error) {
    case ERROR_SUCCESS:
        break;
    case ERROR_MORE_DATA: {
        DWORD left = 0;
        ::PeekNamedPipe(pipe, nullptr, 0, nullptr, nullptr, &left);
        result.messageSize = static_cast<std::size_t>(got) + left;
        DiscardRest(pipe);
        break;
    }
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_OPERATION_ABORTED: // Shutdown
        result.ended = true;
        break;
    default:
        result.error = Win32::ErrorCode(error);
        return result;
    }
    // The sender duplicated the handle into this process; its value is the message. Only a pipe is taken,
    // and never this pipe itself.
    if (handles != nullptr && !result.ended && result.messageSize == sizeof(std::uint64_t) &&
        result.bytes == sizeof(std::uint64_t)) {
        std::uint64_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        const auto received = static_cast<NativeHandle>(value);
        if (received != handle.Get() && ::GetFileType(AsHandle(received)) == FILE_TYPE_PIPE)
            handles->emplace_back(received);
    }
    return result;
}

ReceiveResult LocalSocket::Receive(void* buffer, std::size_t capacity) const {
    return ReceiveMessage(buffer, capacity, nullptr);
}

ReceiveResult LocalSocket::ReceiveWithHandles(void* buffer, std::size_t capacity,
                                              std::vector<StreamHandle>& handles) const {
    return ReceiveMessage(buffer, capacity, &handles);
}

void LocalSocket::Shutdown() const {
    const HANDLE pipe = AsHandle(handle.Get());
    // A disconnected instance fails every later read, so a reader that had not started yet stops as well.
    ::DisconnectNamedPipe(pipe);
    ::CancelIoEx(pipe, nullptr);
}

} // namespace Vantrel::Platform
