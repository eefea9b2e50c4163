// Linux only: processes through getpid and /proc; nothing here is needed on Windows.
#include "platform/Process.h"

#include "platform/posix/Files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <string_view>
#include <sys/types.h>
#include <type_traits>
#include <unistd.h>

namespace Vantrel::Platform {

static_assert(sizeof(Pid) >= sizeof(pid_t) && std::is_signed_v<pid_t>, "Pid must hold every pid_t");

namespace {

// /proc/<pid>/stat is one line; it only grows with the fields newer kernels append.
constexpr std::size_t maxProcFileSize = 4096;

std::optional<Pid> ParsePid(std::string_view text) {
    Pid pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc{} || end != text.data() + text.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

// The fields of /proc/<pid>/stat after the command name; fields[0] is the state (field 3 of proc(5)).
// The name sits in parentheses and may itself hold spaces and ')', so split after the last ')'.
std::optional<std::vector<std::string_view>> StatFields(const std::string& stat) {
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string_view> fields;
    std::string_view rest = std::string_view(stat).substr(close + 1);
    while (true) {
        const auto start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) {
            return fields;
        }
        rest.remove_prefix(start);
        const auto end = rest.find_first_of(" \n");
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
}

std::optional<std::string> ReadStat(Pid pid) {
    if (pid <= 0) {
        errno = ESRCH;
        return std::nullopt;
    }
    return Posix::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", maxProcFileSize);
}

// A wait status as waitpid reports it: exit code in bits 8..15, or the terminating signal in bits 0..6.
int ExitCodeFromWaitStatus(int waitStatus) {
    const int signal = waitStatus & 0x7f;
    return signal == 0 ? (waitStatus >> 8) & 0xff : 128 + signal;
}

} // namespace

Pid CurrentProcessId() {
    return getpid();
}

std::string ProcessName(Pid pid) {
    if (pid <= 0) {
        return {};
    }
    const std::string process = std::to_string(pid);
    if (std::optional<std::string> path = Posix::ReadProcExecutable(process)) {
        return Posix::FileNameOf(*path);
    }
    // Kernel threads, zombies and other users' processes have no readable exe link; comm still names them
    // (cut to 15 characters by the kernel).
    std::optional<std::string> comm = Posix::ReadWholeFile("/proc/" + process + "/comm", maxProcFileSize);
    if (!comm) {
        return {};
    }
    if (comm->ends_with('\n')) {
        comm->pop_back();
    }
    return *comm;
}

std::optional<Pid> ParentProcessId(Pid pid) {
    std::optional<std::string> stat = ReadStat(pid);
    if (!stat) {
        return std::nullopt;
    }
    std::optional<std::vector<std::string_view>> fields = StatFields(*stat);
    if (!fields || fields->size() < 2) {
        return std::nullopt;
    }
    // The parent of the first process is 0, which is no process.
    return ParsePid((*fields)[1]);
}

std::vector<Pid> ListProcessIds() {
    std::vector<Pid> pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return pids;
    }
    while (const dirent* entry = readdir(proc)) {
        if (std::optional<Pid> pid = ParsePid(entry->d_name)) {
            pids.push_back(*pid);
        }
    }
    closedir(proc);
    return pids;
}

std::error_code QueryProcessStatus(Pid pid, ProcessStatus& status) {
    std::optional<std::string> stat = ReadStat(pid);
    if (!stat) {
        const int error = errno == ENOENT ? ESRCH : errno;
        return std::error_code(error, std::generic_category());
    }
    std::optional<std::vector<std::string_view>> fields = StatFields(*stat);
    if (!fields || fields->empty()) {
        return std::make_error_code(std::errc::io_error);
    }
    // Z is a zombie, X a process being reaped this very moment.
    status.ended = (*fields)[0] == "Z" || (*fields)[0] == "X";
    status.exitCode = 0;
    // Fields 14 and 15 (utime, stime) count clock ticks.
    constexpr std::size_t UserTimeField = 14 - 3;
    constexpr std::size_t SystemTimeField = 15 - 3;
    status.cpuTime = std::chrono::milliseconds{0};
    if (fields->size() > SystemTimeField) {
        const auto ticksPerSecond = static_cast<std::uint64_t>(std::max(sysconf(_SC_CLK_TCK), 1L));
        std::uint64_t ticks = 0;
        for (const std::size_t field : {UserTimeField, SystemTimeField}) {
            std::uint64_t part = 0;
            const std::string_view text = (*fields)[field];
            std::from_chars(text.data(), text.data() + text.size(), part);
            ticks += part;
        }
        status.cpuTime = std::chrono::milliseconds(ticks * 1000 / ticksPerSecond);
    }
    // Field 52 (exit_code, since Linux 3.5) holds the wait status of an ended process.
    constexpr std::size_t ExitCodeField = 52 - 3;
    int waitStatus = 0;
    if (status.ended && fields->size() > ExitCodeField) {
        const std::string_view text = (*fields)[ExitCodeField];
        std::from_chars(text.data(), text.data() + text.size(), waitStatus);
        status.exitCode = ExitCodeFromWaitStatus(waitStatus);
    }
    return {};
}

} // namespace Vantrel::Platform
