// Windows only: the stream pair is a byte-mode named pipe of a unique name whose two ends are both put in
// no-wait mode, so reads and writes never block; waits look at the pipe.
#include "platform/Poll.h"

#include "platform/Random.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace Vantrel::Platform {
namespace {

// Buffer quota of each direction of the pair's pipe.
constexpr DWORD StreamBufferSize = 4096;

// Process id, a per-process counter and a random number. The first-instance flag below makes
// creation fail on a name already taken rather than join an existing pipe.
std::wstring UniqueStreamName() {
    static std::atomic<std::uint32_t> counter{0};
    return L"\\\\.\\pipe\\PeltoStream-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L"-" + std::to_wstring(UnpredictableNumber());
}

// The errors by which a pipe reports that its other end has closed or is closing.
bool PeerGone(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA;
}

} // namespace

// The pipe allows a single instance, so the CreateFileW open can only be this pair's client end.
// First gets the server end and second the client end.
std::error_code CreateStreamPair(StreamHandle& first, StreamHandle& second) {
    const std::wstring name = UniqueStreamName();
    const HANDLE server =
        ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                           StreamBufferSize, StreamBufferSize, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE)
        return Win32::LastError();
    StreamHandle serverEnd(reinterpret_cast<NativeHandle>(server));
    const HANDLE client =
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE)
        return Win32::LastError();
    StreamHandle clientEnd(reinterpret_cast<NativeHandle>(client));
    // The server was created in no-wait mode; the client's handle is switched to it here so both
    // ends behave alike.
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!::SetNamedPipeHandleState(client, &mode, nullptr, nullptr))
        return Win32::LastError();
    // In no-wait mode the client is already connected: this only completes the server's side.
    if (!::ConnectNamedPipe(server, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED)
        return Win32::LastError();
    first = std::move(serverEnd);
    second = std::move(clientEnd);
    return {};
}

// In no-wait mode a write may take fewer bytes than asked, and the count written is returned. Zero
// bytes for a non-empty request means the buffer is full and is reported as try-again; a gone peer
// is reported as broken_pipe.
IoResult WriteAvailable(const StreamHandle& stream, const void* data, std::size_t size) {
    DWORD written = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(size, UINT_MAX));
    if (!::WriteFile(Win32::AsHandle(stream.Get()), data, asked, &written, nullptr)) {
        const DWORD error = ::GetLastError();
        return {0, PeerGone(error) ? std::make_error_code(std::errc::broken_pipe) : Win32::ErrorCode(error)};
    }
    if (written == 0 && size > 0)
        return {0, std::make_error_code(std::errc::resource_unavailable_try_again)};
    return {written, {}};
}

// Peeking first tells "nothing yet" (try again) apart from a closed peer, which reads as the end:
// zero bytes and no error.
IoResult ReadAvailable(const StreamHandle& stream, void* buffer, std::size_t capacity) {
    const HANDLE pipe = Win32::AsHandle(stream.Get());
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        const DWORD error = ::GetLastError();
        return {0, PeerGone(error) ? std::error_code{} : Win32::ErrorCode(error)}; // gone: the end
    }
    if (available == 0)
        return {0, std::make_error_code(std::errc::resource_unavailable_try_again)};
    DWORD got = 0;
    // Never more than the caller's capacity or the bytes waiting, and never more than a DWORD can
    // count.
    const auto asked = static_cast<DWORD>(std::min<std::size_t>({capacity, available, UINT_MAX}));
    if (!::ReadFile(pipe, buffer, asked, &got, nullptr))
        return {0, Win32::LastError()};
    return {got, {}};
}

bool WaitReadable(const StreamHandle& stream, std::chrono::milliseconds timeout) {
    return Win32::WaitForPipeBytes({Win32::AsHandle(stream.Get())}, timeout);
}

// An invalid stream is passed as a null handle in its place.
bool WaitReadable(const StreamHandle& first, const StreamHandle& second, std::chrono::milliseconds timeout) {
    const auto pipeOf = [](const StreamHandle& stream) {
        return stream.Valid() ? Win32::AsHandle(stream.Get()) : nullptr;
    };
    return Win32::WaitForPipeBytes({pipeOf(first), pipeOf(second)}, timeout);
}

} // namespace Vantrel::Platform
