// The pelto executable's roles and exit codes, and its log file, run as real processes.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The child gets this process's whole environment, so the XDG variables SetUp sets also reach
// pelto.
extern char** environ;

namespace {

namespace fs = std::filesystem;

class PeltoProcess : public testing::Test {
protected:
    void SetUp() override {
        // The folder name joins this process's id and the test name, so concurrent runs and
        // different tests do not share settings or logs. Anything left from an earlier run is
        // removed first.
        home = fs::temp_directory_path() / ("pelto-roles-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home / "config" / "Talvik");
        // setenv changes this process's environment, which Start passes to each child, so the
        // Pelto.conf that WriteSettings puts under home/config/Talvik is the one the tests expect
        // pelto to read.
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(home); }

    void WriteSettings(const std::string& text) {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the next Start. Each call replaces the whole file.
        std::ofstream(home / "config" / "Talvik" / "Pelto.conf") << text;
    }

    /// Starts pelto; its standard error goes to ErrorText() when `keepErrors` is set.
    pid_t Start(std::vector<std::string> arguments, const std::string& engine = "testing",
                bool keepErrors = false) {
        // The program path goes first as argv[0] and the engine switch goes last, so every run
        // names an engine. argv points into the strings of this by-value copy, which live until
        // posix_spawn returns.
        arguments.insert(arguments.begin(), PELTO_BINARY);
        arguments.push_back("--pelto_engine=" + engine);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Without keepErrors the child shares the test's standard error. With it, descriptor 2 is
        // opened on home/stderr and truncated, so ErrorText shows only this run's output.
        if (keepErrors)
            posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr").c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        // A failed spawn is recorded as a test failure and does not end the test.
        EXPECT_EQ(posix_spawn(&pid, PELTO_BINARY, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    std::string ErrorText() const {
        std::ifstream file(home / "stderr");
        // Reads the whole file, or gives an empty string when the file does not exist.
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    static int WaitExitCode(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A process ended by a signal yields -1, which matches none of the expected exit codes.
        // This includes a SIGTERM that arrived before pelto installed its handler.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Whether the process catches SIGTERM yet: before that, a SIGTERM kills it instead of asking it to quit.
    static bool CatchesTerm(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        // SigCgt is a hexadecimal mask of caught signals in which signal n is bit n-1. SIGTERM is
        // 15, so a mask of 4000 has bit 14 set and gives true. A process that is gone leaves no
        // file and gives false.
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigCgt:"))
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
        return false;
    }

    // Asks pelto to quit from outside as soon as it catches the signal: from then on, however early, the
    // quit is orderly.
    static int QuitAndWait(pid_t pid) {
        // Polls every 10 ms for up to 30 s. Past the deadline the SIGTERM is sent anyway, and a
        // process that still does not catch it ends by signal and reports -1.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!CatchesTerm(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid, SIGTERM);
        return WaitExitCode(pid);
    }

    std::string ReadLog() const {
        std::ifstream file(home / "logs" / "Pelto.log");
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    fs::path home;
};

// With no role switch or with an unknown switch, pelto ends with 3. The renderer role returns 0 by
// itself. Given --pelto_pid, even with an empty value, pelto runs until SIGTERM and then exits
// with 1.
TEST_F(PeltoProcess, ExitCodesByRole) {
    EXPECT_EQ(WaitExitCode(Start({})), 3);
    EXPECT_EQ(WaitExitCode(Start({"--unknown_switch=1"})), 3);
    EXPECT_EQ(WaitExitCode(Start({"--type=renderer"})), 0);
    EXPECT_EQ(QuitAndWait(Start({"--pelto_pid="})), 1);
}

TEST_F(PeltoProcess, UnknownEngineIsAFailedStartOfOneLine) {
    // An unknown engine ends the process with 0 and exactly one line on standard error, so the
    // test waits for it instead of asking it to quit.
    EXPECT_EQ(WaitExitCode(Start({"--pelto_pid="}, "nonsense", true)), 0);
    EXPECT_EQ(ErrorText(), "pelto: unknown engine 'nonsense'\n");
}

TEST_F(PeltoProcess, NonNumericHostPidRunsAsHostPidZero) {
    WriteSettings("LogConf=0x10006\nLogFilePath=" + (home / "logs").string() + "\n");
    // The folder is made before Start, and ReadLog opens Pelto.log inside it.
    fs::create_directories(home / "logs");
    EXPECT_EQ(QuitAndWait(Start({"--pelto_pid=abc"})), 1);
    EXPECT_NE(ReadLog().find("I am main process"), std::string::npos);
}

TEST_F(PeltoProcess, LogLinesHaveTheirExactFormat) {
    WriteSettings("LogConf=0x10006\nLogFilePath=" + (home / "logs").string() + "\n");
    fs::create_directories(home / "logs");
    // The pid is kept because every log line carries it.
    const pid_t pid = Start({"--pelto_pid="});
    EXPECT_EQ(QuitAndWait(pid), 1);
    const std::string log = ReadLog();
    // "[YYYYMMDD hh:mm:ss] [ VERBOSE] [pelto(<pid>)]\t<tag> - <text>\n"
    const std::string tail =
        "] [ VERBOSE] [pelto(" + std::to_string(pid) + ")]\tVantrel::WebBrowserManager::Run - Pelto Start!\n";
    const std::size_t at = log.find(tail);
    ASSERT_NE(at, std::string::npos) << log;
    // Finds the start of the line holding the tail: just past the previous newline, or 0 when the
    // tail is on the first line.
    const std::size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    const std::string stamp = log.substr(start, at - start);
    // The stamp is everything before the tail, "[YYYYMMDD hh:mm:ss", which is 18 characters. It
    // has '[' at 0, digits at 1 to 8, a space at 9, and digits around ':' at 12 and 15.
    ASSERT_EQ(stamp.size(), 18u) << stamp;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        // '#' marks a position that must hold a digit.
        const char expected = i == 0 ? '[' : i == 9 ? ' ' : i == 12 || i == 15 ? ':' : '#';
        if (expected == '#')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        else
            EXPECT_EQ(stamp[i], expected) << stamp;
    }
    // Levels are right-aligned in eight columns, as in [ VERBOSE] and [   DEBUG]. With LogConf
    // 0x10006 the test expects both levels.
    EXPECT_NE(log.find("[   DEBUG] "), std::string::npos);
}

TEST_F(PeltoProcess, LogLevelFilterAndOff) {
    fs::create_directories(home / "logs");
    // With 0x10002 the test expects no VERBOSE or DEBUG line in the log.
    WriteSettings("LogConf=0x10002\nLogFilePath=" + (home / "logs").string() + "\n");
    EXPECT_EQ(QuitAndWait(Start({"--pelto_pid="})), 1);
    const std::string errorsOnly = ReadLog();
    EXPECT_EQ(errorsOnly.find("VERBOSE"), std::string::npos);
    EXPECT_EQ(errorsOnly.find("DEBUG"), std::string::npos);

    // The first run's log is removed so the check below sees only what the second run wrote.
    fs::remove(home / "logs" / "Pelto.log");
    // With 0x00006 no log file is expected, even though the folder exists.
    WriteSettings("LogConf=0x00006\nLogFilePath=" + (home / "logs").string() + "\n");
    EXPECT_EQ(QuitAndWait(Start({"--pelto_pid="})), 1);
    EXPECT_FALSE(fs::exists(home / "logs" / "Pelto.log"));
}

TEST_F(PeltoProcess, MissingEngineBinaryIsAFailedStartOfOneLineNamingThePath) {
    fs::create_directories(home / "logs");
    // The path points into the test's fresh home, so nothing exists there.
    const std::string missing = (home / "no-such-chromium").string();
    WriteSettings("LogConf=0x10006\nLogFilePath=" + (home / "logs").string() + "\nChromiumPath=" + missing +
                  "\n");
    // A Chromium that cannot start ends with 0, like an unknown engine. The same reason appears
    // once on standard error and again in an ERROR log line.
    EXPECT_EQ(WaitExitCode(Start({"--pelto_pid="}, "chromium", true)), 0);
    const std::string reason =
        "cannot start Chromium " + missing +
        ": No such file or directory; install Chromium or set ChromiumPath to a Chromium executable";
    EXPECT_EQ(ErrorText(), "pelto: " + reason + "\n");
    const std::string log = ReadLog();
    EXPECT_NE(log.find("[   ERROR] [pelto("), std::string::npos) << log;
    EXPECT_NE(log.find("pelto could not start: " + reason + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CefInitialize Failed"), std::string::npos);
}

TEST_F(PeltoProcess, BadSettingsOrMissingLogFolderDoNotStopTheProcess) {
    // An unparsable LogConf and control bytes in the settings must not stop the process; it still
    // quits with 1 on SIGTERM.
    WriteSettings("LogConf=not a number\n\x01\x02garbage");
    EXPECT_EQ(QuitAndWait(Start({"--pelto_pid="})), 1);
    // LogFilePath names a folder that this test never creates.
    WriteSettings("LogConf=0x10006\nLogFilePath=" + (home / "missing" / "folder").string() + "\n");
    EXPECT_EQ(QuitAndWait(Start({"--pelto_pid="})), 1);
}

} // namespace
