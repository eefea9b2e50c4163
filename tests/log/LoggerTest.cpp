// The logger: configuration cases, the exact line format, cutting, and several writers sharing one file.
#include "log/Logger.h"

#include "tests/platform/TestDirs.h"

#include <gtest/gtest.h>

#include "platform/Process.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>
#include <vector>
#if !defined(_WIN32)
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// Passed to posix_spawn so each helper process inherits this process's environment, including the
// XDG_CONFIG_HOME the fixture sets, and so reads the settings file the test wrote.
extern char** environ;
#endif

namespace Vantrel {
namespace {

// Splits on '\n' with getline, which drops each newline and yields no empty last element for a
// trailing one: "a\nb\n" gives {"a", "b"}, and an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// "[YYYYMMDD HH:MM:SS]" for a moment, written independently of the logger's own code.
std::string Stamp(std::time_t moment) {
    // Only called once the logger has stopped, so nothing else converts a time meanwhile.
    const std::tm local = *std::localtime(&moment);
    // The stamp is 19 characters plus the terminating null, so 32 bytes leave room.
    char text[32];
    std::strftime(text, sizeof text, "[%Y%m%d %H:%M:%S]", &local);
    return text;
}

// Builds the expected "name(pid)" part of the process field from the test executable's name and
// this process's id, for example "log_tests(4321)".
std::string ProcessTag() {
#if defined(_WIN32)
    const std::string name = "log_tests.exe";
#else
    const std::string name = "log_tests";
#endif
    return name + "(" + std::to_string(Platform::CurrentProcessId()) + ")";
}

// Each test gets a fresh temporary directory with XDG_CONFIG_HOME pointed into it, so
// ReadLogConfig finds the settings that WriteSettings puts at config/Talvik/Pelto.conf. The
// members must stay in this order: config and logDir are built from dir.path, and they are
// destroyed before dir.
class LoggerTest : public ::testing::Test {
protected:
    // The logger does not create its directory, as MissingLogDirectoryDropsLinesAndGoesOn shows,
    // so logDir must exist before any Logger here opens Pelto.log.
    void SetUp() override { std::filesystem::create_directories(logDir); }

    void WriteSettings(const std::string& text) {
        Testing::WriteFile(dir.path / "config/Talvik/Pelto.conf", text);
    }

    std::string LogText() const { return Testing::ReadFile(logDir / "Pelto.log"); }

    Testing::TempDir dir;
    Testing::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path / "config").string()};
    std::filesystem::path logDir = dir.path / "logs";
};

TEST_F(LoggerTest, LinesHaveTheExactFormatForEveryLevel) {
    Logger logger({0x10006, logDir.string()});
    // before and after bracket every Print, so each line's stamp must be one of these two seconds;
    // a run that crosses one second boundary still passes.
    const std::time_t before = std::time(nullptr);
    for (int level = 0; level <= 7; ++level) {
        logger.Print(level, "Vantrel::BrowserClient::ResizeBrowser", "Browser Resized, notifying to %s",
                     "cef");
    }
    const std::time_t after = std::time(nullptr);
    // Shutdown writes what is still queued, so the file is complete before it is read.
    logger.Shutdown();

    // Index i is level i's field, right-aligned in eight characters: " UNKNOWN" has one space and
    // "   DEBUG" has three.
    const char* fields[] = {" UNKNOWN", "CRITICAL", "   ERROR", " WARNING",
                            "    INFO", " VERBOSE", "   DEBUG"};
    const std::string text = LogText();
    ASSERT_TRUE(text.ends_with("\n"));
    ASSERT_EQ(text.find('\r'), std::string::npos);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 7u) << text; // level 7 is above the maximum of 6
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string rest =
            std::string(" [") + fields[i] + "] [" + ProcessTag() +
            "]\tVantrel::BrowserClient::ResizeBrowser - Browser Resized, notifying to cef";
        // Compares the whole line, so any change in spacing, the tab or the separator " - " fails.
        EXPECT_TRUE(lines[i] == Stamp(before) + rest || lines[i] == Stamp(after) + rest) << lines[i];
    }
}

// One configuration with its expected logger state, file presence and the level fields in the
// order they are written.
struct ConfCase {
    std::uint32_t logConf;
    bool running;
    bool fileWritten;
    std::vector<std::string> levels; // the level fields written, for levels 0..7 in turn
};

TEST_F(LoggerTest, LogConfSelectsLevelsAndOutputs) {
    // Read against these expectations, the low bits give the highest level written (2 stops at
    // ERROR, 6 at DEBUG, 7 also admits level 7, printed as UNKNOWN) and 0x10000 enables the file;
    // 0x20000 alone keeps the logger running without writing a file, while no output bit or a
    // level of zero leaves it stopped.
    const ConfCase cases[] = {
        {0x10006, true, true, {"UNKNOWN", "CRITICAL", "ERROR", "WARNING", "INFO", "VERBOSE", "DEBUG"}},
        {0x10002, true, true, {"UNKNOWN", "CRITICAL", "ERROR"}},
        {0x10007,
         true,
         true,
         {"UNKNOWN", "CRITICAL", "ERROR", "WARNING", "INFO", "VERBOSE", "DEBUG", "UNKNOWN"}},
        {0x30006, true, true, {"UNKNOWN", "CRITICAL", "ERROR", "WARNING", "INFO", "VERBOSE", "DEBUG"}},
        {0x20006, true, false, {}}, // formatted, but no output writes them
        {0x00006, false, false, {}},
        {0x10000, false, false, {}},
        {0, false, false, {}},
    };
    for (const ConfCase& c : cases) {
        // Removed first so each case checks only its own file, and a case that writes nothing
        // finds no file left by the one before.
        std::filesystem::remove(logDir / "Pelto.log");
        Logger logger({c.logConf, logDir.string()});
        EXPECT_EQ(logger.IsRunning(), c.running) << std::hex << c.logConf;
        for (int level = 0; level <= 7; ++level) {
            logger.Print(level, "Tag", "level %d", level);
        }
        logger.Shutdown();
        EXPECT_FALSE(logger.IsRunning());
        EXPECT_EQ(std::filesystem::exists(logDir / "Pelto.log"), c.fileWritten) << std::hex << c.logConf;
        std::vector<std::string> levels;
        for (const std::string& line : Lines(LogText())) {
            // The first "] [" follows the stamp, and the next ']' closes the level field; " [
            // ERROR]" yields "   ERROR", which is reduced to "ERROR" once its leading spaces are
            // removed.
            const auto open = line.find("] [") + 3;
            const std::string field = line.substr(open, line.find(']', open) - open);
            levels.push_back(field.substr(field.find_first_not_of(' ')));
        }
        EXPECT_EQ(levels, c.levels) << std::hex << c.logConf;
    }
}

TEST(LogFilePathTest, DirectoryGetsOneSeparatorAndTheFileName) {
    // A trailing separator is not doubled; the string stops at an embedded null, so the nine
    // characters "/tmp\0junk" give "/tmp/Pelto.log"; an empty or absent directory leaves the bare
    // file name, which is relative to the current directory.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"/var/log/pelto", "/var/log/pelto/Pelto.log"},
        {"/var/log/pelto/", "/var/log/pelto/Pelto.log"},
        {"logs", "logs/Pelto.log"},
        {"/", "/Pelto.log"},
        {std::string("/tmp\0junk", 9), "/tmp/Pelto.log"},
        {"", "Pelto.log"},
        {std::nullopt, "Pelto.log"},
    };
    for (const auto& [directory, expected] : cases) {
        EXPECT_EQ(GetLogFilePath(directory), expected) << directory.value_or("(none)");
    }
}

TEST_F(LoggerTest, MissingLogDirectoryDropsLinesAndGoesOn) {
    // The logger still counts as running with a directory it cannot write to: lines are dropped
    // rather than stopping it, and it creates no directory.
    Logger logger({0x10006, (dir.path / "missing").string()});
    EXPECT_TRUE(logger.IsRunning());
    logger.Print(LogLevel::Error, "Tag", "nowhere to go");
    logger.Shutdown();
    EXPECT_FALSE(std::filesystem::exists(dir.path / "missing"));

    // A writer whose file could not be opened reports IsOpen as false, and Write on it just drops
    // the text.
    FileLogWriter writer((dir.path / "missing/Pelto.log").string());
    EXPECT_FALSE(writer.IsOpen());
    writer.Write("dropped\n");
}

TEST(EscapeControlsTest, ControlCharactersBecomeHexEscapes) {
    // Bytes below 0x20 and 0x7f become a \x escape with two lowercase hex digits, while bytes from
    // 0x80 up are kept, so UTF-8 survives and an embedded newline cannot start a line that looks
    // like a real stamp.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"ko-KR\n[20260101 00:00:00] [CRITICAL] forged", "ko-KR\\x0a[20260101 00:00:00] [CRITICAL] forged"},
        {"\x1b[31mred\r\t\x7f", "\\x1b[31mred\\x0d\\x09\\x7f"},
        {"\xed\x95\x9c UTF-8 stays", "\xed\x95\x9c UTF-8 stays"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(EscapeControls(text), escaped);
}

TEST_F(LoggerTest, LoggedTextCannotForgeALine) {
    // The escaping reaches text passed through %s, not only the format, so the forged part stays
    // inside one line.
    Logger logger({0x10006, logDir.string()});
    logger.Print(LogLevel::Verbose, "Vantrel::Tag", "language(%s)", "en\n[forged] line");
    logger.Shutdown();
    const std::vector<std::string> lines = Lines(LogText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("\tVantrel::Tag - language(en\\x0a[forged] line)")) << lines[0];
}

// The C99 conversions the code logs with; the Microsoft runtime's printf knows none of them.
TEST_F(LoggerTest, SizeAndLongLongConversionsFormatAsInC99) {
    Logger logger({0x10006, logDir.string()});
    // %llx prints lowercase digits without a prefix, and %hhu prints the unsigned char 200 as
    // "200".
    logger.Print(LogLevel::Info, "Vantrel::Tag", "%zu %lld %llx %hhu", std::size_t{4096}, -5LL,
                 0x1234567890abcdefULL, static_cast<unsigned char>(200));
    logger.Shutdown();
    const std::vector<std::string> lines = Lines(LogText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("\tVantrel::Tag - 4096 -5 1234567890abcdef 200")) << lines[0];
}

// 511 'y' characters pass whole, while 600 'x' characters lose the last 89, and both lines still
// end in a newline, so Lines finds exactly two.
TEST_F(LoggerTest, LongMessageIsCutTo511CharactersButKeepsItsLineEnd) {
    Logger logger({0x10006, logDir.string()});
    logger.Print(LogLevel::Info, "Vantrel::Tag", "%s", std::string(600, 'x').c_str());
    logger.Print(LogLevel::Info, "Vantrel::Tag", "%s", std::string(511, 'y').c_str());
    logger.Shutdown();
    const std::vector<std::string> lines = Lines(LogText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("\tVantrel::Tag - " + std::string(511, 'x'))) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("\tVantrel::Tag - " + std::string(511, 'y'))) << lines[1];
}

TEST_F(LoggerTest, LinesFromManyThreadsAllArriveInEachThreadsOrder) {
    Logger logger({0x10006, logDir.string()});
    // 4 threads of 250 lines each; threads interleave in the file, but each thread's numbers must
    // appear as 0 to 249 in order.
    constexpr int Threads = 4;
    constexpr int PerThread = 250;
    std::vector<std::thread> callers;
    for (int t = 0; t < Threads; ++t) {
        callers.emplace_back([&logger, t] {
            for (int i = 0; i < PerThread; ++i) {
                logger.Print(LogLevel::Debug, "Tag", "thread %d line %d", t, i);
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    logger.Shutdown();
    // next maps a thread to the number its next line must carry; it ends with one entry per thread
    // holding 250 once no line was lost, doubled or reordered.
    std::map<int, int> next;
    for (const std::string& line : Lines(LogText())) {
        int thread = -1;
        int number = -1;
        const auto message = line.find("\tTag - ");
        ASSERT_NE(message, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + message, "\tTag - thread %d line %d", &thread, &number), 2)
            << line;
        EXPECT_EQ(number, next[thread]++) << line;
    }
    EXPECT_EQ(next.size(), static_cast<std::size_t>(Threads));
    for (const auto& [thread, count] : next) {
        EXPECT_EQ(count, PerThread) << "thread " << thread;
    }
}

#if !defined(_WIN32)
// Linux's: the settings file (Windows reads the registry, tested with the platform), POSIX file types, and
// a helper process whose logger reads its settings from the file this test writes.

// True when the line opens with a time stamp "[YYYYMMDD HH:MM:SS]".
bool StartsWithStamp(const std::string& line) {
    // Each 'd' stands for any digit, and every other character must match exactly; the cast keeps
    // isdigit away from negative char values.
    const std::string shape = "[dddddddd dd:dd:dd]";
    if (line.size() < shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool ok =
            shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

TEST_F(LoggerTest, UnreadableOrMalformedSettingsLeaveLoggingOff) {
    // A word, trailing text after the number, a negative number and an empty file all leave
    // logConf at 0, and thus the logger stopped.
    for (const char* settings : {"LogConf=banana\n", "LogConf=0x10006 0x1\n", "LogConf=-65542\n", ""}) {
        WriteSettings(settings);
        EXPECT_EQ(ReadLogConfig().logConf, 0u) << settings;
        EXPECT_FALSE(Logger(ReadLogConfig()).IsRunning()) << settings;
    }
    // A directory where the settings file belongs cannot be read as one, which also leaves logging
    // off.
    std::filesystem::remove(dir.path / "config/Talvik/Pelto.conf");
    std::filesystem::create_directory(dir.path / "config/Talvik/Pelto.conf");
    EXPECT_FALSE(Logger(ReadLogConfig()).IsRunning());
}

TEST_F(LoggerTest, FileGoesToTheConfiguredDirectoryOrTheCurrentOne) {
    for (const std::string& path : {logDir.string(), logDir.string() + "/"}) {
        std::filesystem::remove(logDir / "Pelto.log");
        WriteSettings("LogConf=0x10004\nLogFilePath=" + path + "\n");
        // The temporary Logger is destroyed at the end of this statement, before the file is read,
        // so its single line must be on disk by then; the path with and without a trailing slash
        // lands in the same file.
        Logger(ReadLogConfig()).Print(LogLevel::Info, "Tag", "to %s", path.c_str());
        EXPECT_EQ(Lines(LogText()).size(), 1u) << path;
    }

    const std::filesystem::path original = std::filesystem::current_path();
    // With no LogFilePath the file goes to the current directory; the original directory is
    // restored before checking, so later tests do not run from the temporary one.
    std::filesystem::current_path(dir.path);
    WriteSettings("LogConf=0x10004\n");
    Logger(ReadLogConfig()).Print(LogLevel::Info, "Tag", "to the current directory");
    std::filesystem::current_path(original);
    EXPECT_EQ(Lines(Testing::ReadFile(dir.path / "Pelto.log")).size(), 1u);
}

TEST_F(LoggerTest, LogAfterLogClosedDoesNothingAndCreatesNoLogger) {
    // These settings would enable the file, so a missing Pelto.log shows that LogClosed alone
    // stopped the line, and GetLogger staying null shows that no logger was built.
    WriteSettings("LogConf=0x10006\nLogFilePath=" + logDir.string() + "\n");
    LogClosed = true;
    Log(LogLevel::Critical, "Tag", "after close");
    EXPECT_EQ(GetLogger(), nullptr);
    LogClosed = false; // only this test sets it; later tests in this process expect it clear
    EXPECT_FALSE(std::filesystem::exists(logDir / "Pelto.log"));
}

// A planted link, a FIFO (whose open would block for ever) or a folder where Pelto.log belongs is refused at
// once; nothing is written through the link.
TEST_F(LoggerTest, LogFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
    // The link's target lies outside logDir and must still read "untouched" after each write
    // attempt through the refused writers.
    const std::filesystem::path target = dir.path / "victim";
    Testing::WriteFile(target, "untouched");
    const std::filesystem::path link = logDir / "link";
    std::filesystem::create_symlink(target, link);
    const std::filesystem::path fifo = logDir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& path : {link, fifo, logDir}) {
        FileLogWriter writer(path.string());
        EXPECT_FALSE(writer.IsOpen()) << path;
        writer.Write("dropped\n");
    }
    EXPECT_EQ(Testing::ReadFile(target), "untouched");

    FileLogWriter regular((logDir / "Pelto.log").string());
    ASSERT_TRUE(regular.IsOpen());
    regular.Write("kept\n");
    // Write puts the text in unchanged, with no stamp or fields added.
    EXPECT_EQ(LogText(), "kept\n");
}

TEST_F(LoggerTest, TwoProcessesAppendingAtOnceLoseNoLine) {
    WriteSettings("LogConf=0x10004\nLogFilePath=" + logDir.string() + "\n");
    // Both helpers are spawned before either is waited for, so their 1000 lines each are appended
    // to the one file at the same time.
    constexpr int PerProcess = 1000;
    std::string count = std::to_string(PerProcess);
    // argv[0] is the helper's path and argv[1] the line count; count.data() gives the non-const
    // char* the argument array needs.
    char* arguments[] = {const_cast<char*>(PELTO_LOG_WRITER_HELPER), count.data(), nullptr};
    pid_t children[2] = {};
    for (pid_t& child : children) {
        ASSERT_EQ(posix_spawn(&child, PELTO_LOG_WRITER_HELPER, nullptr, nullptr, arguments, environ), 0);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Every line whole, and each process's lines all there in their order.
    std::map<int, int> next;
    const std::vector<std::string> lines = Lines(LogText());
    for (const std::string& line : lines) {
        ASSERT_TRUE(StartsWithStamp(line)) << line;
        int pid = 0;
        int number = -1;
        // 19 is the length of the stamp "[YYYYMMDD HH:MM:SS]" that StartsWithStamp has just
        // checked.
        const char* rest = line.c_str() + 19;
        // sscanf matches only a prefix, and its whitespace in the format accepts any amount,
        // including none, so the exact comparison below is what catches extra or merged text.
        ASSERT_EQ(
            std::sscanf(rest,
                        " [    INFO] [pelto_log_writer_helper(%d)]\tVantrel::LogWriterHelper::Main - line %d",
                        &pid, &number),
            2)
            << line;
        EXPECT_EQ(rest, " [    INFO] [pelto_log_writer_helper(" + std::to_string(pid) +
                            ")]\tVantrel::LogWriterHelper::Main - line " + std::to_string(number));
        EXPECT_EQ(number, next[pid]++) << line;
    }
    // 2000 lines in all means no line was lost or split in two by the other process's writes.
    EXPECT_EQ(lines.size(), 2u * PerProcess);
    // Keyed by the spawned pids, so the pid written in each line must be the one of the helper
    // that logged it.
    EXPECT_EQ(next[children[0]], PerProcess);
    EXPECT_EQ(next[children[1]], PerProcess);
}
#endif

} // namespace
} // namespace Vantrel
