// Windows only: Win32 error numbers as portable error codes, and UTF-8 / UTF-16 conversion.
#include "platform/win32/Win32.h"

#include <algorithm>
#include <climits>
#include <thread>

namespace Vantrel::Platform::Win32 {
namespace {

// The Win32 numbers callers tell apart, as the portable conditions callers compare with.
class Win32Category : public std::error_category {
public:
    // Reported as the category's name wherever an error code from ErrorCode is printed with its
    // category.
    const char* name() const noexcept override { return "win32"; }

    // Asks the system for the number's text in the default language and lets it allocate the
    // buffer; when no text comes back, the result is "error " followed by the number.
    std::string message(int value) const override {
        wchar_t* text = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(value), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string result =
            length ? Narrow(std::wstring_view(text, length)) : "error " + std::to_string(value);
        ::LocalFree(text);
        // System texts end with a line break, so trailing "\r" and "\n" are stripped and the
        // message fits inside one log line.
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
            result.pop_back();
        return result;
    }

    // Numbers listed here compare equal to the std::errc a caller tests for; any other number
    // stays a condition of this category and matches only the same win32 number.
    std::error_condition default_error_condition(int value) const noexcept override {
        switch (static_cast<DWORD>(value)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::errc::no_such_file_or_directory;
        case ERROR_ACCESS_DENIED:
            return std::errc::permission_denied;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return std::errc::file_exists;
        case ERROR_INVALID_PARAMETER:
            // What OpenProcess says of an id that no process has.
            return std::errc::no_such_process;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return std::errc::broken_pipe;
        // A busy pipe and a sharing or lock violation all come out as "try again", so callers can
        // treat them alike.
        case ERROR_PIPE_BUSY:
            return std::errc::resource_unavailable_try_again;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::errc::resource_unavailable_try_again;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::errc::not_enough_memory;
        case ERROR_OPERATION_ABORTED:
            return std::errc::operation_canceled;
        case ERROR_MORE_DATA:
            return std::errc::message_size;
        case WAIT_TIMEOUT:
        case ERROR_SEM_TIMEOUT:
            return std::errc::timed_out;
        default:
            return {value, *this};
        }
    }
};

} // namespace

// One category object serves the whole process, because error categories compare by address; the
// function-local static is made on the first call.
std::error_code ErrorCode(DWORD error) {
    static const Win32Category category;
    return {static_cast<int>(error), category};
}

// The deadline is fixed once, so `timeout` bounds the whole wait. The pause between rounds goes 1,
// 2, 4, 8, then 10 ms on every later round. A zero timeout looks at each pipe once and then
// returns false.
bool WaitForPipeBytes(std::initializer_list<HANDLE> pipes, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        for (const HANDLE pipe : pipes) {
            DWORD available = 0;
            // A PeekNamedPipe failure counts as readable as well, so a closed other end or a
            // broken pipe ends the wait at once.
            if (pipe != nullptr &&
                (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0))
                return true; // the read that follows reports the bytes, the end or the error
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // The sleep is cut to the time that is left, so the last round starts close to the
        // deadline rather than a whole pause after it.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
}

// The first call gets the UTF-16 length with no buffer and the second fills the string. Empty
// input gives an empty result, and so does input longer than INT_MAX, which the API's int length
// cannot carry.
std::wstring Widen(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// This uses the same two-call pattern as Widen: it measures the UTF-8 length, then converts into a
// string of exactly that size. Empty input, or input longer than INT_MAX, gives an empty result.
std::string Narrow(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                             0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                          nullptr, nullptr);
    return narrow;
}

} // namespace Vantrel::Platform::Win32
