// Child processes of our own: spawning with numbered handles in a process group, the process tree, and
// telling new children from forks that have not run their program yet.
#include "engine/chromium/ChildProcessWatcher.h"
#include "platform/Poll.h"
#include "platform/ProcessTree.h"
#include "platform/Spawn.h"
#include "tests/platform/TestDirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace Vantrel::Platform;

std::string ReadAll(const StreamHandle& stream) {
    std::string text;
    char buffer[256];
    for (;;) {
        const IoResult got = stream.Read(buffer, sizeof buffer, std::chrono::seconds(5));
        if (got.error || got.bytes == 0)
            return text;
        text.append(buffer, got.bytes);
    }
}

void EndGroup(Pid child) {
    SignalProcessGroup(child, EndSignal::Kill);
    for (int i = 0; i < 500 && !TryReapChild(child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(Spawn, ChildFindsItsHandlesUnderTheirNumbersAndWritesOutputThere) {
    StreamHandle three, threeChild, four, fourChild, output, outputChild;
    ASSERT_FALSE(CreateStreamPair(three, threeChild));
    ASSERT_FALSE(CreateStreamPair(four, fourChild));
    ASSERT_FALSE(CreateStreamPair(output, outputChild));
    SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "printf three >&3; printf four >&4; printf err >&2; ls /proc/self/fd | wc -l"};
    // Handed over crosswise, so each source sits on the number the other one wants.
    request.handles = {{4, fourChild.Get()}, {3, threeChild.Get()}};
    request.outputHandle = outputChild.Get();
    Pid child = 0;
    ASSERT_FALSE(Spawn(request, child));
    threeChild.Close();
    fourChild.Close();
    outputChild.Close();
    EXPECT_EQ(ReadAll(three), "three");
    EXPECT_EQ(ReadAll(four), "four");
    // 0, 1, 2, 3, 4 and the descriptor ls opens for /proc/self/fd: nothing else of ours leaked in.
    EXPECT_EQ(ReadAll(output), "err6\n");
    EndGroup(child);
}

TEST(Spawn, ChildGetsTheAddedEnvironmentEntries) {
    setenv("PELTO_SPAWN_KEPT", "kept", 1);
    setenv("PELTO_SPAWN_REPLACED", "old", 1);
    StreamHandle output, outputChild;
    ASSERT_FALSE(CreateStreamPair(output, outputChild));
    SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = {
        "-c", "printf '%s %s %s' \"$PELTO_SPAWN_KEPT\" \"$PELTO_SPAWN_REPLACED\" \"$PELTO_SPAWN_NEW\""};
    request.environment = {"PELTO_SPAWN_REPLACED=new=value", "PELTO_SPAWN_NEW=added"};
    request.outputHandle = outputChild.Get();
    Pid child = 0;
    ASSERT_FALSE(Spawn(request, child));
    outputChild.Close();
    EXPECT_EQ(ReadAll(output), "kept new=value added");
    EndGroup(child);
    unsetenv("PELTO_SPAWN_KEPT");
    unsetenv("PELTO_SPAWN_REPLACED");
}

TEST(Spawn, ReportsAProgramThatCannotRun) {
    Vantrel::Testing::TempDir folder;
    Vantrel::Testing::WriteFile(folder.path / "plain", "#!/bin/sh\n");
    const std::pair<std::string, std::errc> cases[] = {
        {(folder.path / "missing").string(), std::errc::no_such_file_or_directory},
        {(folder.path / "plain").string(), std::errc::permission_denied},
    };
    for (const auto& [program, error] : cases) {
        SpawnRequest request;
        request.program = program;
        Pid child = 0;
        EXPECT_EQ(Spawn(request, child), std::make_error_code(error)) << program;
        EXPECT_EQ(child, 0);
    }
}

TEST(Spawn, GroupSignalEndsChildrenAndGrandchildren) {
    SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "sleep 30 & sleep 31 & wait"};
    Pid child = 0;
    ASSERT_FALSE(Spawn(request, child));
    // Until each fork has run sleep it shows the shell's command line.
    const std::vector<std::vector<std::string>> sleeps{{"sleep", "30"}, {"sleep", "31"}};
    std::vector<std::vector<std::string>> commandLines;
    for (int i = 0; i < 1000 && commandLines != sleeps; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        commandLines.clear();
        for (const DescendantProcess& process : ProcessDescendants(child)) {
            EXPECT_EQ(process.parent, child);
            commandLines.push_back(ProcessCommandLine(process.id));
        }
        std::sort(commandLines.begin(), commandLines.end());
    }
    EXPECT_EQ(commandLines, sleeps);
    EXPECT_TRUE(ProcessGroupExists(child));
    ASSERT_FALSE(SignalProcessGroup(child, EndSignal::Terminate));
    for (int i = 0; i < 1000 && ProcessGroupExists(child); ++i) {
        TryReapChild(child);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(ProcessGroupExists(child));
    EXPECT_TRUE(TryReapChild(child));
}

TEST(ProcessTree, NothingBelowAProcessThatIsGone) {
    EXPECT_TRUE(ProcessDescendants(0).empty());
    EXPECT_TRUE(ProcessCommandLine(0).empty());
    EXPECT_TRUE(ProcessCommandLine(CurrentProcessId()).size() >= 1);
}

// A shell whose subshell is a fork showing the shell's command line until, after 0.3 s, it runs sleep 7.
const std::vector<std::string> Shell = {"/bin/sh", "-c", "(sleep 0.3; exec sleep 7) & wait"};
const std::vector<std::string> SubshellsOwnProgram = {"sleep", "7"};

// Scans below the shell with the given patience until the subshell's own program has been reported (or
// about two seconds have passed); returns every report in order.
std::vector<std::vector<std::string>>
ReportsUntilTheSubshellRunsItsProgram(std::chrono::milliseconds patience) {
    SpawnRequest request;
    request.program = Shell.front();
    request.arguments.assign(Shell.begin() + 1, Shell.end());
    Pid child = 0;
    EXPECT_FALSE(Spawn(request, child));
    Vantrel::Engine::Chromium::ChildProcessTracker tracker(patience);
    std::vector<std::vector<std::string>> reported;
    for (int i = 0; i < 400 && std::count(reported.begin(), reported.end(), SubshellsOwnProgram) == 0; ++i) {
        for (std::vector<std::string>& commandLine : tracker.Scan(child, std::chrono::steady_clock::now()))
            reported.push_back(std::move(commandLine));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EndGroup(child);
    return reported;
}

// Within the patience the subshell must be reported once, as sleep 7, never as the shell.
TEST(ChildProcessTracker, ReportsForksOnceTheyRunTheirOwnProgram) {
    EXPECT_EQ(ReportsUntilTheSubshellRunsItsProgram(std::chrono::milliseconds(1500)),
              (std::vector<std::vector<std::string>>{{"sleep", "0.3"}, {"sleep", "7"}}));
}

// A fork still showing its parent's command line after the patience is reported as it is, and again once it
// runs its own program.
TEST(ChildProcessTracker, AForkReportedAsItsParentIsReportedAgainAsItsOwnProgram) {
    const auto reported = ReportsUntilTheSubshellRunsItsProgram(std::chrono::milliseconds(0));
    // The subshell's own fork (sleep 0.3) may be caught as a copy too before it runs its program.
    EXPECT_GE(std::count(reported.begin(), reported.end(), Shell), 1);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), SubshellsOwnProgram), 1);
}

} // namespace
