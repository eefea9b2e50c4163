// Process ids, names, parents and the status of ended processes, checked on real child processes.
#include "platform/Process.h"
#include "platform/ProcessWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Vantrel::Platform {
namespace {

// A child that waits until killed; the child's comm is set to `name` first.
class Child {
public:
    // The pipe makes the constructor wait until the child has renamed itself, so no test reads the
    // child's name or stat before the rename. If pipe fails, pid stays -1.
    explicit Child(const char* name) {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            // PR_SET_NAME changes only the comm shown in /proc/<pid>/stat, not the executable, and
            // the kernel keeps at most 15 characters of it.
            prctl(PR_SET_NAME, name);
            [[maybe_unused]] auto wrote = write(ready[1], "x", 1);
            // The child sits here until a signal ends it. _exit skips the atexit handlers and
            // stdio flushing inherited from the test process.
            pause();
            _exit(0);
        }
        char byte = 0;
        // Blocks until the child's byte arrives. Both ends are then closed because the pipe has no
        // further use.
        [[maybe_unused]] auto got = read(ready[0], &byte, 1);
        close(ready[0]);
        close(ready[1]);
    }
    // Kills and collects the child. Kill does nothing once pid is -1, so a child that was already
    // collected is not signalled again.
    ~Child() { Kill(SIGKILL); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Sends a signal and waits until the child is a zombie, without collecting it.
    void KillAndWaitEnded(int signal) {
        kill(pid, signal);
        siginfo_t info{};
        // WNOWAIT waits for the exit but leaves the child a zombie, so its pid and exit status can
        // still be read by the code under test.
        waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    }
    // Collecting the child frees its pid for reuse, so pid is reset to -1 to keep later calls from
    // signalling a stranger.
    void Kill(int signal) {
        if (pid > 0) {
            kill(pid, signal);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    // -1 means there is no child: the pipe or fork failed, or the child was already collected.
    pid_t pid = -1;
};

// A process id that names no process (highest ids are free on any ordinary machine).
constexpr Pid unusedPid = 0x3ffffff0;

// Compares the library's answers for this process with the POSIX calls. The name expected is the
// test binary's own.
TEST(ProcessTest, CurrentProcessAndItsParent) {
    EXPECT_EQ(CurrentProcessId(), getpid());
    EXPECT_EQ(ProcessName(CurrentProcessId()), "platform_tests");
    EXPECT_EQ(ParentProcessId(CurrentProcessId()), getppid());
    EXPECT_FALSE(ProcessName(getppid()).empty());

    // The list must include both this process and its parent.
    const std::vector<Pid> all = ListProcessIds();
    EXPECT_NE(std::find(all.begin(), all.end(), getpid()), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), getppid()), all.end());
}

TEST(ProcessTest, MissingProcessesHaveNoNameNoParentAndNoStatus) {
    // 0 and -1 do not name a single process (for kill they select groups), and the high id names
    // none. All three must give an empty name, no parent and no_such_process.
    for (Pid pid : {0, -1, unusedPid}) {
        EXPECT_EQ(ProcessName(pid), "") << pid;
        EXPECT_EQ(ParentProcessId(pid), std::nullopt) << pid;
        ProcessStatus status;
        EXPECT_EQ(QueryProcessStatus(pid, status), std::errc::no_such_process) << pid;
    }
}

// The comm sits between parentheses in /proc/<pid>/stat and may itself contain ")" and spaces. A
// parser that stopped at the first ")" would read the wrong fields, and this name has several.
TEST(ProcessTest, CommandNameWithParenthesesDoesNotConfuseTheStatParser) {
    Child child("a) b (c) ");
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(ParentProcessId(child.pid), getpid());
    EXPECT_EQ(ProcessName(child.pid), "platform_tests"); // the executable, not the renamed comm
    ProcessStatus status;
    // The result converts to false on success.
    ASSERT_FALSE(QueryProcessStatus(child.pid, status));
    EXPECT_FALSE(status.ended);
}

TEST(ProcessTest, EndedProcessReportsItsExitCodeUntilCollected) {
    // This child exits at once with code 7, and waitid with WNOWAIT keeps it as an uncollected
    // zombie.
    const pid_t exited = fork();
    if (exited == 0) {
        _exit(7);
    }
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(exited), &info, WEXITED | WNOWAIT), 0);
    ProcessStatus status;
    ASSERT_FALSE(QueryProcessStatus(exited, status));
    EXPECT_TRUE(status.ended);
    EXPECT_EQ(status.exitCode, 7);
    EXPECT_FALSE(ProcessName(exited).empty()); // a zombie still has its comm

    waitpid(exited, nullptr, 0);
    // Once collected, the pid names no process, so the query reports no_such_process.
    EXPECT_EQ(QueryProcessStatus(exited, status), std::errc::no_such_process);

    Child killed("victim");
    killed.KillAndWaitEnded(SIGKILL);
    ASSERT_FALSE(QueryProcessStatus(killed.pid, status));
    EXPECT_TRUE(status.ended);
    // Death by a signal is reported as 128 plus the signal number, which is 137 for SIGKILL.
    EXPECT_EQ(status.exitCode, 128 + SIGKILL);
}

// What tells a program that starts up from one that waits: the processor time it used.
TEST(ProcessTest, ProcessorTimeGrowsWhileAProcessWorksNotWhileItWaits) {
    Child waiting("waiting");
    ASSERT_GT(waiting.pid, 0);
    ProcessStatus before;
    ASSERT_FALSE(QueryProcessStatus(waiting.pid, before));
    ProcessStatus self;
    ASSERT_FALSE(QueryProcessStatus(getpid(), self));
    // The loop burns processor time here until 100 ms more has been counted. The 60-second
    // wall-clock limit stops a machine that never charges the time from hanging the test.
    const std::chrono::milliseconds start = self.cpuTime;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // volatile keeps the compiler from removing the busy loop.
    volatile std::uint64_t spin = 0;
    while (self.cpuTime < start + std::chrono::milliseconds(100) &&
           std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 1000000; ++i)
            spin = spin + 1;
        ASSERT_FALSE(QueryProcessStatus(getpid(), self));
    }
    EXPECT_GE(self.cpuTime, start + std::chrono::milliseconds(100)) << "this process's work was not counted";
    ProcessStatus after;
    ASSERT_FALSE(QueryProcessStatus(waiting.pid, after));
    // The child has been blocked in pause the whole time, so its counted processor time must not
    // change.
    EXPECT_EQ(after.cpuTime, before.cpuTime) << "a waiting process used the processor";
}

// Each case runs pinned (a pidfd) and polled (the fallback).
class ProcessWatchTest : public testing::TestWithParam<bool> {
protected:
    // Opening a watch on this process shows whether a pidfd is available. The polled parameter
    // must never give a pinned watch, and the pinned cases are skipped, not failed, where no pidfd
    // exists.
    void SetUp() override {
        ProcessWatch self;
        ASSERT_FALSE(self.Open(getpid(), GetParam()));
        ASSERT_FALSE(!GetParam() && self.Pinned());
        if (GetParam() && !self.Pinned())
            GTEST_SKIP() << "this kernel has no pidfd";
    }
    // ASSERT_* macros only work in functions returning void, hence this helper. Open must succeed
    // even for pids that name no process.
    void Open(ProcessWatch& watch, Pid pid) { ASSERT_FALSE(watch.Open(pid, GetParam())); }
    // The interval given to each Wait. A Wait that sees no change returns Running after it, which
    // the Wake test's loop relies on.
    static constexpr std::chrono::milliseconds poll{20};
};

TEST_P(ProcessWatchTest, EndedProcessIsReportedWithItsExitCode) {
    Child child("watched");
    ProcessWatch watch;
    Open(watch, child.pid);
    // The watch is opened on a live child. The child is then made a zombie without being
    // collected, so the watch can still read its exit status.
    child.KillAndWaitEnded(SIGKILL);
    ProcessStatus status;
    EXPECT_EQ(watch.Wait(poll, status), ProcessWatch::Outcome::Ended);
    EXPECT_EQ(status.exitCode, 128 + SIGKILL);
}

TEST_P(ProcessWatchTest, ProcessGoneBeforeOrAfterOpeningIsNotFound) {
    // With true, the child is killed and collected before Open, and the second Kill does nothing.
    // With false, Open sees the live child, which is then killed and collected before Wait. Either
    // way no status is left, so Wait must say NotFound, not Ended.
    for (const bool collectedBeforeOpen : {true, false}) {
        Child child("gone");
        const pid_t pid = child.pid;
        ProcessWatch watch;
        if (collectedBeforeOpen)
            child.Kill(SIGKILL);
        Open(watch, pid);
        child.Kill(SIGKILL);
        ProcessStatus status;
        EXPECT_EQ(watch.Wait(poll, status), ProcessWatch::Outcome::NotFound) << collectedBeforeOpen;
    }
    // Open still succeeds on ids that never named a process, and NotFound comes from Wait.
    for (const Pid pid : {0, -1, unusedPid}) {
        ProcessWatch watch;
        Open(watch, pid);
        ProcessStatus status;
        EXPECT_EQ(watch.Wait(poll, status), ProcessWatch::Outcome::NotFound) << pid;
    }
}

// The watched process is this one, which stays alive, so only Wake can end the wait. The loop
// assumes that a Wake landing between two Wait calls is still reported by the next one.
TEST_P(ProcessWatchTest, WakeEndsAWaitOnALiveProcess) {
    ProcessWatch watch;
    Open(watch, getpid());
    std::thread waker([&watch] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        watch.Wake();
    });
    ProcessStatus status;
    ProcessWatch::Outcome outcome = ProcessWatch::Outcome::Running;
    while (outcome == ProcessWatch::Outcome::Running)
        outcome = watch.Wait(poll, status);
    EXPECT_EQ(outcome, ProcessWatch::Outcome::Woken);
    // The thread holds the watch by reference, so it is joined before the watch goes out of scope.
    waker.join();
}

// testing::Bool() runs each TEST_P with false and with true. The name generator labels the runs
// Polled and Pinned.
INSTANTIATE_TEST_SUITE_P(PinnedAndPolled, ProcessWatchTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& test) {
                             return test.param ? "Pinned" : "Polled";
                         });

} // namespace
} // namespace Vantrel::Platform
