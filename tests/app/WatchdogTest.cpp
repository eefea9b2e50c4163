// The host watchdog on real processes: it reports a host that ends or is already gone, once.
#include "app/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

namespace Vantrel {
namespace {

using namespace std::chrono_literals;

// A stand-in host: a child that waits until it is killed.
pid_t StartHost() {
    // The child is a fork of the test process. pause blocks it until a signal arrives, and _exit
    // skips the atexit handlers and stdio buffers it inherited from the test.
    const pid_t pid = fork();
    if (pid == 0) {
        pause();
        _exit(0);
    }
    return pid;
}

class WatchdogTest : public testing::TestWithParam<bool> {
protected:
    // The parameter goes to the watchdog as its third argument; the suite names true Pinned and
    // false Polled. A second report would also make set_value throw std::future_error.
    bool Start(Platform::Pid host) {
        return watchdog.Start(
            host,
            [this] {
                ++reports;
                gone.set_value();
            },
            GetParam());
    }

    std::promise<void> gone;
    std::atomic<int> reports{0};
    // Declared last so it is destroyed first, before the promise and counter its callback uses.
    HostWatchdog watchdog;
};

TEST_P(WatchdogTest, HostThatEndsIsReportedOnce) {
    const pid_t host = StartHost();
    ASSERT_TRUE(Start(host));
    kill(host, SIGKILL);
    // The report is awaited before waitpid, so it must arrive while the killed host is still an
    // unreaped zombie.
    EXPECT_EQ(gone.get_future().wait_for(10s), std::future_status::ready);
    waitpid(host, nullptr, 0);
    watchdog.Stop();
    EXPECT_EQ(reports.load(), 1);
}

TEST_P(WatchdogTest, HostGoneBeforeTheStartIsReportedAtTheFirstCheck) {
    const pid_t host = StartHost();
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    // Start still succeeds for a pid that is already reaped, and the report comes after it.
    ASSERT_TRUE(Start(host));
    EXPECT_EQ(gone.get_future().wait_for(10s), std::future_status::ready);
}

TEST_P(WatchdogTest, StopEndsTheWatchWithoutAReport) {
    const pid_t host = StartHost();
    ASSERT_TRUE(Start(host));
    watchdog.Stop();
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    // Checked right after the host ends: once Stop has returned, no report is expected.
    EXPECT_EQ(reports.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(PinnedAndPolled, WatchdogTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& test) {
                             return test.param ? "Pinned" : "Polled";
                         });

} // namespace
} // namespace Vantrel
