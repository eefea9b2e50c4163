// Linux only: the crash reporter on fatal signals, /proc and libdw; the Windows build has crash/win32/.
// Only async-signal-safe calls here: this runs inside the fatal-signal handler.
#include "crash/ReportFile.h"

#include "crash/ReportSetup.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace Vantrel::Crash {

namespace {

std::atomic<int> reportsWritten{0};

// mkdir -p, one component at a time; the folder is private to the user.
void MakeFolders(const char* folder) {
    char partial[PathCapacity];
    FixedText path(partial, sizeof partial);
    for (const char* cursor = folder; *cursor != '\0'; ++cursor) {
        if (*cursor == '/' && path.Size() > 0)
            ::mkdir(path.CString(), 0700);
        path.Add(std::string_view(cursor, 1));
    }
    ::mkdir(path.CString(), 0700);
}

std::int64_t UnixSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

} // namespace

int CreateReportFile(FixedText& path) {
    const ReportSetup& setup = Setup();
    if (setup.folder[0] == '\0')
        return -1;
    MakeFolders(setup.folder);
    path.Add(setup.folder)
        .Add("/pelto-")
        .AddDecimal(UnixSeconds())
        .Add("-")
        .AddDecimal(::getpid())
        .Add("-")
        .AddDecimal(reportsWritten.fetch_add(1))
        .Add(".txt");
    // A name that already exists, or a link planted in its place, is never written through.
    return ::open(path.CString(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void WriteReportHead(int fd, std::string_view cause, std::string_view fields) {
    const ReportSetup& setup = Setup();
    char buffer[1024];
    FixedText head(buffer, sizeof buffer);
    head.Add(ReportTitle)
        .Add("application: ")
        .Add(setup.application)
        .Add("\nprocess: ")
        .AddDecimal(::getpid())
        .Add("\nthread: ")
        .AddDecimal(::syscall(SYS_gettid))
        .Add("\ntime: ")
        .AddDecimal(UnixSeconds())
        .Add("\nclient exited: ")
        .Add(setup.clientExited.load() ? "yes" : "no")
        .Add("\ncause: ");
    WriteAll(fd, head.View());
    WriteAll(fd, cause);
    WriteAll(fd, "\nfields:\n");
    WriteAll(fd, fields);
}

} // namespace Vantrel::Crash
