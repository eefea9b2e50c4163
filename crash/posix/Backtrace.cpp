// Linux only: the crash reporter on fatal signals, /proc and libdw; the Windows build has crash/win32/.
// Only async-signal-safe calls here: this runs inside the fatal-signal handler.
#include "crash/Backtrace.h"

#include "crash/FixedText.h"

#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <unwind.h>

namespace Vantrel::Crash {

namespace {

struct Unwinding {
    Backtrace* backtrace;
    bool pastSignalFrame;
};

// The unwinder marks the frame interrupted by a signal: its address is the faulting instruction itself,
// not a return address. Frames before it are the handler's own and are left out.
_Unwind_Reason_Code AddFrame(_Unwind_Context* context, void* data) {
    auto& unwinding = *static_cast<Unwinding*>(data);
    int beforeInstruction = 0;
    const std::uintptr_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (beforeInstruction != 0 && !unwinding.pastSignalFrame) {
        unwinding.pastSignalFrame = true;
        unwinding.backtrace->count = 0;
    }
    Backtrace& backtrace = *unwinding.backtrace;
    if (pc == 0 || backtrace.count == Backtrace::Capacity)
        return _URC_END_OF_STACK;
    backtrace.pcs[backtrace.count++] = pc;
    return _URC_NO_REASON;
}

// A maps line: "start-end perms offset dev inode   path".
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string_view path;
};

std::uintptr_t ParseHex(std::string_view& text) {
    std::uintptr_t value = 0;
    while (!text.empty()) {
        const char c = text.front();
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            break;
        value = value * 16 + static_cast<std::uintptr_t>(digit);
        text.remove_prefix(1);
    }
    return value;
}

Mapping ParseMapping(std::string_view line) {
    Mapping mapping;
    mapping.start = ParseHex(line);
    if (!line.empty())
        line.remove_prefix(1);
    mapping.end = ParseHex(line);
    // The path is the sixth column: four more columns to pass, separated by runs of spaces.
    for (int column = 0; column < 4 && !line.empty(); ++column) {
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        while (!line.empty() && line.front() != ' ')
            line.remove_prefix(1);
    }
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    mapping.path = line;
    return mapping;
}

bool HoldsFrame(const Mapping& mapping, const Backtrace& backtrace) {
    for (std::size_t i = 0; i < backtrace.count; ++i)
        if (backtrace.pcs[i] >= mapping.start && backtrace.pcs[i] < mapping.end)
            return true;
    return false;
}

// The whole maps file, read once per report; static so that a deep stack is not needed for it.
char mapsText[1 << 20];

std::string_view ReadMaps() {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, mapsText + size, sizeof mapsText - size);
        if (got <= 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return {mapsText, size};
}

template <class Visit> void ForEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        visit(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

} // namespace

void CollectBacktrace(Backtrace& backtrace) {
    backtrace.count = 0;
    Unwinding unwinding{&backtrace, false};
    _Unwind_Backtrace(AddFrame, &unwinding);
}

void WriteBacktrace(int fd, const Backtrace& backtrace) {
    WriteAll(fd, "backtrace:\n");
    for (std::size_t i = 0; i < backtrace.count; ++i) {
        char buffer[48];
        FixedText line(buffer, sizeof buffer);
        line.Add("#").AddDecimal(static_cast<std::int64_t>(i)).Add(" ").AddHex(backtrace.pcs[i]).Add("\n");
        WriteAll(fd, line.View());
    }
}

void WriteMappingsOf(int fd, const Backtrace& backtrace) {
    WriteAll(fd, "maps:\n");
    const std::string_view maps = ReadMaps();
    std::string_view framePaths[Backtrace::Capacity];
    std::size_t pathCount = 0;
    ForEachLine(maps, [&](std::string_view line) {
        const Mapping mapping = ParseMapping(line);
        if (mapping.path.empty() || pathCount == Backtrace::Capacity || !HoldsFrame(mapping, backtrace))
            return;
        for (std::size_t i = 0; i < pathCount; ++i)
            if (framePaths[i] == mapping.path)
                return;
        framePaths[pathCount++] = mapping.path;
    });
    ForEachLine(maps, [&](std::string_view line) {
        const Mapping mapping = ParseMapping(line);
        bool wanted = HoldsFrame(mapping, backtrace);
        for (std::size_t i = 0; i < pathCount && !wanted; ++i)
            wanted = framePaths[i] == mapping.path;
        if (wanted) {
            WriteAll(fd, line);
            WriteAll(fd, "\n");
        }
    });
}

} // namespace Vantrel::Crash
