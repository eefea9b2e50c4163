// Windows only: processes through the toolhelp snapshot, OpenProcess and GetExitCodeProcess.
#include "platform/Process.h"

#include "platform/win32/Win32.h"

#include <tlhelp32.h>

#include <functional>

namespace Vantrel::Platform {
namespace {

// Calls `visit` for every entry of a fresh process snapshot until it returns true; false when the snapshot
// cannot be taken or nothing matched.
bool FindInSnapshot(const std::function<bool(const PROCESSENTRY32W&)>& visit) {
    // The snapshot is closed on every path past its creation, whether or not an entry matched.
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    // The loop stops at the first entry for which visit returns true, or when Process32NextW
    // reports no more entries.
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found;
         more = ::Process32NextW(snapshot, &entry))
        found = visit(entry);
    ::CloseHandle(snapshot);
    return found;
}

} // namespace

Pid CurrentProcessId() {
    return static_cast<Pid>(::GetCurrentProcessId());
}

// Empty when no entry in the snapshot has the id.
std::string ProcessName(Pid pid) {
    std::string name;
    FindInSnapshot([&](const PROCESSENTRY32W& entry) {
        if (entry.th32ProcessID != static_cast<DWORD>(pid))
            return false;
        name = Win32::Narrow(entry.szExeFile);
        return true;
    });
    return name;
}

// nullopt when the id is not in the snapshot.
std::optional<Pid> ParentProcessId(Pid pid) {
    std::optional<Pid> parent;
    FindInSnapshot([&](const PROCESSENTRY32W& entry) {
        if (entry.th32ProcessID != static_cast<DWORD>(pid))
            return false;
        parent = static_cast<Pid>(entry.th32ParentProcessID);
        return true;
    });
    return parent;
}

std::vector<Pid> ListProcessIds() {
    std::vector<Pid> ids;
    // The visitor never returns true, so every entry is collected; the list is empty when the
    // snapshot fails.
    FindInSnapshot([&](const PROCESSENTRY32W& entry) {
        ids.push_back(static_cast<Pid>(entry.th32ProcessID));
        return false;
    });
    return ids;
}

// Ids at or below zero are refused before any OpenProcess. Status is reset first, so every failure
// leaves it at its default.
std::error_code QueryProcessStatus(Pid pid, ProcessStatus& status) {
    status = {};
    if (pid <= 0)
        return std::make_error_code(std::errc::no_such_process);
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return Win32::LastError(); // ERROR_INVALID_PARAMETER (87) when no process has the id
    DWORD exitCode = 0;
    std::error_code error;
    // An exit code of STILL_ACTIVE leaves status at its running default.
    if (!::GetExitCodeProcess(process, &exitCode))
        error = Win32::LastError();
    else if (exitCode != STILL_ACTIVE)
        status = {true, static_cast<int>(exitCode)};
    // Kernel and user times count 100 ns units.
    FILETIME created{}, exited{}, kernel{}, user{};
    // CPU time is read only when the exit code was; a failure of GetProcessTimes leaves it at its
    // default without an error.
    if (!error && ::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        const auto units = [](const FILETIME& time) {
            return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        };
        // Example: 2,500,000 kernel and 7,500,000 user units sum to 10,000,000, and dividing by
        // 10,000 units per millisecond gives 1000 ms.
        status.cpuTime = std::chrono::milliseconds((units(kernel) + units(user)) / 10000);
    }
    ::CloseHandle(process);
    return error;
}

} // namespace Vantrel::Platform
