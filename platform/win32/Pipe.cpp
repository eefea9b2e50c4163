// Windows only: pipe ends as HANDLEs, and anonymous pipes.
#include "platform/Pipe.h"

#include "platform/win32/Win32.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace Vantrel::Platform {

static_assert(sizeof(NativeHandle) >= sizeof(HANDLE));

void StreamHandle::Close() {
    if (Valid())
        ::CloseHandle(Win32::AsHandle(Release()));
}

IoResult StreamHandle::Write(const void* data, std::size_t size) const {
    IoResult result;
    const auto* bytes = static_cast<const char*>(data);
    // No WriteFile for nothing: a write of zero bytes to a pipe waits until the reader reads it, and a
    // reader that expects no bytes never does.
    while (result.bytes < size) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size - result.bytes, UINT_MAX));
        DWORD written = 0;
        if (!::WriteFile(Win32::AsHandle(handle), bytes + result.bytes, chunk, &written, nullptr)) {
            result.error = Win32::LastError();
            break;
        }
        result.bytes += written;
    }
    return result;
}

IoResult StreamHandle::Read(void* buffer, std::size_t capacity, std::chrono::milliseconds timeout) const {
    if (!Win32::WaitForPipeBytes({Win32::AsHandle(handle)}, std::max(timeout, std::chrono::milliseconds{0})))
        return {0, std::make_error_code(std::errc::timed_out)};
    DWORD got = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(capacity, UINT_MAX));
    if (!::ReadFile(Win32::AsHandle(handle), buffer, asked, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        // The writer closed its end: the end of the stream, as on a POSIX pipe.
        if (error == ERROR_BROKEN_PIPE)
            return {0, {}};
        return {got, Win32::ErrorCode(error)};
    }
    return {got, {}};
}

std::error_code CreatePipe(PipeEnds& ends) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // A size of its own: Wine takes 0 ("the default") as no buffer at all, so every write waited for a read.
    constexpr DWORD BufferSize = 64 * 1024;
    if (!::CreatePipe(&readEnd, &writeEnd, nullptr, BufferSize)) // not inheritable: no security attributes
        return Win32::LastError();
    ends.readEnd = StreamHandle(reinterpret_cast<NativeHandle>(readEnd));
    ends.writeEnd = StreamHandle(reinterpret_cast<NativeHandle>(writeEnd));
    return {};
}

} // namespace Vantrel::Platform
