// Starting, waiting for and killing the pelto process, with small scripts standing in for pelto.
#include "sdk/PeltoProcess.h"

#include "platform/LocalSocket.h"
#include "sdk/PeltoConnection.h"
#include "wire/CommandPipe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Vantrel::Sdk {
namespace {

using namespace std::chrono_literals;

class PeltoProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelto-process-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // An executable shell script with `body` after the interpreter line.
    std::string Script(const std::string& body) {
        const std::filesystem::path path = directory / "pelto";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }

    std::filesystem::path directory;
};

TEST_F(PeltoProcessTest, PassesTheHostPidFirstAndReportsTheExitCode) {
    const std::string arguments = (directory / "arguments").string();
    PeltoProcess process;
    ASSERT_FALSE(PeltoProcess::Start(Script("echo \"$@\" > " + arguments + "\nexit 7"), {"--language=ko-KR"},
                                     process));
    EXPECT_NE(process.ProcessId(), 0u);
    EXPECT_EQ(process.WaitForExit(10s), (ProcessExit{7, 0}));
    EXPECT_EQ(process.WaitForExit(0ms), (ProcessExit{7, 0})); // the same answer once it has ended
    std::stringstream written;
    written << std::ifstream(arguments).rdbuf();
    EXPECT_EQ(written.str(), "--pelto_pid=" + std::to_string(PeltoProcess::CurrentProcessId()) +
                                 " --language=ko-KR --pelto_start_report=3\n");
}

// pelto writes why it could not start on descriptor 3; a pelto that started closes it, and one still starting
// has said nothing yet.
TEST_F(PeltoProcessTest, TheStartReportCarriesTheLinePeltoWrote) {
    const struct {
        const char* body;
        const char* failure;
    } cases[] = {
        {"echo 'no Chromium here' >&3\nexit 0", "no Chromium here"},
        {"printf 'first line\\nsecond line\\n' >&3\nexit 0", "first line"},
        {"exec 3>&-\nexit 1", ""},
        {"exit 0", ""},
    };
    for (const auto& test : cases) {
        PeltoProcess process;
        ASSERT_FALSE(PeltoProcess::Start(Script(test.body), {}, process));
        ASSERT_TRUE(process.WaitForExit(10s)) << test.body;
        EXPECT_EQ(process.StartFailure(), test.failure) << test.body;
        EXPECT_EQ(process.StartFailure(), test.failure) << "asked again: " << test.body;
    }
    PeltoProcess starting;
    ASSERT_FALSE(PeltoProcess::Start(Script("exec sleep 30"), {}, starting));
    EXPECT_EQ(starting.StartFailure(), "") << "nothing is said while pelto still runs";
    PeltoProcess moved = std::move(starting);
    moved.Kill();
    EXPECT_EQ(moved.StartFailure(), "");
}

TEST_F(PeltoProcessTest, WaitsNoLongerThanAskedAndKillsWhatStillRuns) {
    PeltoProcess process;
    ASSERT_FALSE(PeltoProcess::Start(Script("exec sleep 30"), {}, process));
    EXPECT_FALSE(process.WaitForExit(20ms));
    process.Kill();
    EXPECT_EQ(process.WaitForExit(0ms), (ProcessExit{0, SIGKILL}));
}

TEST_F(PeltoProcessTest, AnExecutableThatCannotRunIsAnError) {
    PeltoProcess process;
    EXPECT_EQ(PeltoProcess::Start((directory / "missing").string(), {}, process),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(process.ProcessId(), 0u);
}

// Another process listening on the pipe name of the pelto we started is not pelto: the host refuses it at
// once and hands it nothing (no initial data, no event stream).
TEST_F(PeltoProcessTest, ConnectRefusesAnImpostorOnThePipeName) {
    PeltoProcess process;
    ASSERT_FALSE(PeltoProcess::Start(Script("exec sleep 30"), {}, process));
    Platform::LocalSocket impostor;
    ASSERT_FALSE(Platform::LocalSocket::Listen(Pelto::MakePipeName(process.ProcessId()), impostor));
    std::unique_ptr<PeltoConnection> connection;
    EXPECT_EQ(PeltoConnection::Connect(process.ProcessId(), 10s, connection), std::errc::permission_denied);
    EXPECT_EQ(connection, nullptr);
    Platform::LocalSocket visitor;
    ASSERT_FALSE(impostor.Accept(visitor));
    std::vector<Platform::StreamHandle> handles;
    char byte = 0;
    EXPECT_TRUE(visitor.ReceiveWithHandles(&byte, 1, handles).Ended());
    EXPECT_TRUE(handles.empty());
    process.Kill();
}

TEST(PeltoProcessAttachTest, AnAttachedProcessIsNeitherWaitedForNorKilled) {
    PeltoProcess attached = PeltoProcess::Attach(PeltoProcess::CurrentProcessId());
    EXPECT_EQ(attached.ProcessId(), PeltoProcess::CurrentProcessId());
    EXPECT_FALSE(attached.WaitForExit(0ms));
    attached.Kill(); // this very process: would end the test if it were killed
}

} // namespace
} // namespace Vantrel::Sdk
