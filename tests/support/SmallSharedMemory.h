// Running a test where /dev/shm is nearly full: the test runs again in a child process whose /dev/shm is a
// small tmpfs of its own, in a private mount namespace (the machine's /dev/shm is neither filled nor seen).
// Linux only.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::Testing {

/// Names the size of the private /dev/shm in the child's environment.
inline constexpr char SmallSharedMemoryVariable[] = "PELTO_TEST_SMALL_DEV_SHM";

/// What became of the run in the child.
struct SmallSharedMemoryRun {
    /// Why the namespace could not be made; empty when the test ran.
    std::string notRun;
    /// The child's exit status (0: the test passed there).
    int status = -1;
};

/// Inside the child: the size its /dev/shm was given. Fails the test when /dev/shm is not that small.
inline std::optional<unsigned long> SmallSharedMemorySize() {
    const char* value = std::getenv(SmallSharedMemoryVariable);
    if (value == nullptr)
        return std::nullopt;
    struct statvfs status {};
    EXPECT_EQ(statvfs("/dev/shm", &status), 0);
    EXPECT_LE(status.f_blocks * status.f_frsize, std::strtoul(value, nullptr, 10)) << "/dev/shm is not small";
    return std::strtoul(value, nullptr, 10);
}

namespace SmallSharedMemoryDetail {

// Between fork and exec only async-signal-safe calls are made: every text is prepared before the fork.
inline bool WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Reports what failed with errno's number, then ends the child.
[[noreturn]] inline void Fail(int report, const char* what) {
    char text[160] = {};
    std::size_t length = 0;
    for (const char* part : {what, " (errno "})
        for (; *part != '\0' && length < 120; ++part)
            text[length++] = *part;
    char digits[12];
    int count = 0;
    for (unsigned error = static_cast<unsigned>(errno); count == 0 || error != 0; error /= 10)
        digits[count++] = static_cast<char>('0' + error % 10);
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = ')';
    [[maybe_unused]] const ssize_t written = ::write(report, text, length);
    ::_exit(125);
}

} // namespace SmallSharedMemoryDetail

/// Runs the current test again in a child whose /dev/shm is a tmpfs of `bytes`, and waits for it. As root
/// the child takes a mount namespace alone; otherwise a user namespace that maps the user to itself.
inline SmallSharedMemoryRun RunWithSmallSharedMemory(unsigned long bytes) {
    using namespace SmallSharedMemoryDetail;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return {"the test program's path cannot be read", -1};
    std::vector<std::string> environment{std::string(SmallSharedMemoryVariable) + "=" +
                                         std::to_string(bytes)};
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!std::string(*entry).starts_with(std::string(SmallSharedMemoryVariable) + "="))
            environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = self;
    std::string filterArgument = filter;
    char* const argv[] = {program.data(), filterArgument.data(), nullptr};
    const std::string uidMap = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1";
    const std::string gidMap = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1";
    const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {"no pipe", -1};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                Fail(report[1], "no mount namespace");
            if (!WriteText("/proc/self/setgroups", "deny") || !WriteText("/proc/self/uid_map", uidMap) ||
                !WriteText("/proc/self/gid_map", gidMap))
                Fail(report[1], "the user namespace cannot map the user");
        }
        // Private first: the tmpfs must not reach the machine's mount table through shared propagation.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            Fail(report[1], "the mounts cannot be made private");
        if (::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            Fail(report[1], "no tmpfs on /dev/shm");
        ::execve(program.c_str(), argv, envp.data());
        Fail(report[1], "the test program cannot run again");
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return {"no child process", -1};
    }
    std::string notRun;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            notRun.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {notRun, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

} // namespace Vantrel::Testing
