// Linux only: the process tree and command lines from /proc; nothing here is needed on Windows.
#include "platform/ProcessTree.h"

#include "platform/posix/Files.h"

#include <charconv>
#include <dirent.h>
#include <memory>

namespace Vantrel::Platform {

namespace {

constexpr std::size_t maxChildrenFileSize = 64 * 1024;
constexpr std::size_t maxCommandLineSize = 256 * 1024;

std::vector<std::string> TaskIds(Pid pid) {
    std::vector<std::string> tasks;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(
        ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str()), ::closedir);
    if (!dir)
        return tasks;
    while (const dirent* entry = ::readdir(dir.get()))
        if (entry->d_name[0] != '.')
            tasks.emplace_back(entry->d_name);
    return tasks;
}

// A child can be the child of any thread of its parent (Chromium starts some from worker threads), and each
// thread lists only its own.
void AppendChildren(Pid pid, std::vector<DescendantProcess>& out) {
    for (const std::string& task : TaskIds(pid)) {
        const std::optional<std::string> text = Posix::ReadWholeFile(
            "/proc/" + std::to_string(pid) + "/task/" + task + "/children", maxChildrenFileSize);
        const char* cursor = text ? text->data() : nullptr;
        const char* end = text ? text->data() + text->size() : nullptr;
        while (cursor && cursor < end) {
            Pid child = 0;
            const auto [next, error] = std::from_chars(cursor, end, child);
            if (error == std::errc{} && child > 0)
                out.push_back({child, pid});
            cursor = error == std::errc{} ? next + 1 : end;
        }
    }
}

} // namespace

std::vector<DescendantProcess> ProcessDescendants(Pid root) {
    std::vector<DescendantProcess> found;
    if (root <= 0)
        return found;
    AppendChildren(root, found);
    for (std::size_t next = 0; next < found.size(); ++next)
        AppendChildren(found[next].id, found);
    return found;
}

std::vector<std::string> ProcessCommandLine(Pid pid) {
    std::vector<std::string> arguments;
    if (pid <= 0)
        return arguments;
    const std::optional<std::string> text =
        Posix::ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline", maxCommandLineSize);
    if (!text)
        return arguments;
    // Arguments end with NUL each; a process that rewrote its title may leave out the last one.
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\0', start);
        if (end == std::string::npos)
            end = text->size();
        arguments.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

} // namespace Vantrel::Platform
