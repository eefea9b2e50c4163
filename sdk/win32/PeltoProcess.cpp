// Windows only: starting the pelto process with CreateProcess and waiting on its handle.
#include "sdk/PeltoProcess.h"

#include "platform/win32/Win32.h"

#include <utility>

namespace Vantrel::Sdk {
namespace {

// One argument as the C runtime's command-line parser reads it back: quoted, with the backslashes before
// a quote (and before the closing quote) doubled.
std::wstring QuoteArgument(const std::wstring& argument) {
    // A non-empty argument without space, tab, newline, vertical tab or quote goes through as it
    // is; an empty one becomes "" so it still counts as an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes not followed by a quote stay literal; before a quote each is doubled and one
        // more escapes the quote, so a\"b becomes "a\\\"b".
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// No exit both when the query fails and while the process still runs; the second member, the
// signal, stays 0.
std::optional<ProcessExit> ExitOf(HANDLE process) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE)
        return std::nullopt;
    return ProcessExit{static_cast<int>(code), 0};
}

} // namespace

// A child still running is killed before its handle is closed, so dropping the object ends the
// process.
PeltoProcess::~PeltoProcess() {
    Kill();
    if (processHandle != nullptr)
        ::CloseHandle(processHandle);
}

// The source is left with no process and a null handle, so its destructor neither kills nor closes
// anything.
PeltoProcess::PeltoProcess(PeltoProcess&& other) noexcept
    : processId(std::exchange(other.processId, 0)), isChild(std::exchange(other.isChild, false)),
      exit(std::exchange(other.exit, std::nullopt)),
      processHandle(std::exchange(other.processHandle, nullptr)) {}

// The process this object held is killed and its handle closed before the other's is taken.
PeltoProcess& PeltoProcess::operator=(PeltoProcess&& other) noexcept {
    if (this != &other) {
        Kill();
        if (processHandle != nullptr)
            ::CloseHandle(processHandle);
        processId = std::exchange(other.processId, 0);
        isChild = std::exchange(other.isChild, false);
        exit = std::exchange(other.exit, std::nullopt);
        processHandle = std::exchange(other.processHandle, nullptr);
    }
    return *this;
}

std::error_code PeltoProcess::Start(const std::string& executable,
                                    const std::vector<std::string>& extraArguments, PeltoProcess& process) {
    // The executable is quoted like any argument; the pid is digits only and needs no quoting.
    std::wstring commandLine = QuoteArgument(Platform::Win32::Widen(executable)) + L" --pelto_pid=" +
                               std::to_wstring(CurrentProcessId());
    for (const std::string& argument : extraArguments)
        commandLine += L" " + QuoteArgument(Platform::Win32::Widen(argument));
    // CreateProcessW reads the structure's size from cb.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information{};
    // No handle is inherited: the child gets the pipe's name from its command line alone.
    if (!::CreateProcessW(Platform::Win32::Widen(executable).c_str(), commandLine.data(), nullptr, nullptr,
                          FALSE, 0, nullptr, nullptr, &startup, &information))
        return Platform::Win32::LastError();
    ::CloseHandle(information.hThread);
    // Built in a fresh object and moved in: a child that process already held is killed by the
    // move assignment only after the new one has started.
    PeltoProcess started;
    started.processId = information.dwProcessId;
    started.isChild = true;
    started.processHandle = information.hProcess;
    process = std::move(started);
    return {};
}

std::uint32_t PeltoProcess::CurrentProcessId() {
    return ::GetCurrentProcessId();
}

// Once exit is set it is returned as stored, without asking the system again.
std::optional<ProcessExit> PeltoProcess::TryReap() {
    if (!exit && isChild)
        exit = ExitOf(processHandle);
    return exit;
}

// One wait on the handle; on a timeout or a failed wait exit stays empty.
std::optional<ProcessExit> PeltoProcess::WaitForExit(std::chrono::milliseconds timeout) {
    if (!exit && isChild &&
        ::WaitForSingleObject(processHandle, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0)
        TryReap();
    return exit;
}

// A Windows pelto is given no start report to write on.
std::string PeltoProcess::StartFailure() {
    return {};
}

// Terminates with exit code 1 and waits without limit, so the following TryReap sees the ended
// process.
void PeltoProcess::Kill() {
    if (!isChild || TryReap())
        return;
    ::TerminateProcess(processHandle, 1);
    ::WaitForSingleObject(processHandle, INFINITE);
    TryReap();
}

} // namespace Vantrel::Sdk
