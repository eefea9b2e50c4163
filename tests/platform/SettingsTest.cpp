// The settings file: where it is looked for and how its lines and numbers are read.
#include "platform/Settings.h"

#include "tests/platform/TestDirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Vantrel::Platform {
namespace {

// Each test gets its own directory with HOME and XDG_CONFIG_HOME pointing inside it. Members are
// built in declaration order, so dir exists before the paths are derived from it. They are
// destroyed in reverse, so the variables are restored before the directory is removed.
class SettingsTest : public ::testing::Test {
protected:
    void WriteSettings(const std::string& text) {
        // Writes to the XDG location. HOME's .config copy is used only by the fallback test.
        Testing::WriteFile(dir.path / "config/Talvik/Pelto.conf", text);
    }

    Testing::TempDir dir;
    Testing::ScopedEnv home{"HOME", (dir.path / "home").string()};
    Testing::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path / "config").string()};
};

struct NumberCase {
    const char* file;
    std::optional<std::uint32_t> expected;
};

TEST_F(SettingsTest, ReadsNumbersInDecimalAndHexAndRejectsEverythingElse) {
    // The key matches in any letter case, and spaces and a trailing "\r" around the value are
    // trimmed. The last of repeated keys wins, and "#" lines are skipped. 4294967295 (2^32 - 1)
    // fits, while 4294967296 and 0x100000000 are one too many. Signs, trailing junk and a bare
    // "0x" are rejected.
    const NumberCase cases[] = {
        {"LogConf=0x10006\n", 0x10006},
        {"LogConf=65542", 65542},
        {"LogConf = 0X1f \r\n", 0x1f},
        {"logconf=7\n", 7},
        {"LogConf=4294967295\n", 0xffffffffu},
        {"# LogConf=5\nLogConf=6\n", 6},
        {"LogConf=1\nLogConf=2\n", 2},
        {"LogConf=\n", std::nullopt},
        {"LogConf=0x\n", std::nullopt},
        {"LogConf=12abc\n", std::nullopt},
        {"LogConf=-1\n", std::nullopt},
        {"LogConf=+1\n", std::nullopt},
        {"LogConf=4294967296\n", std::nullopt},
        {"LogConf=0x100000000\n", std::nullopt},
        {"LogConfX=3\n", std::nullopt},
        {"LogConf\n", std::nullopt},
        {"\x01\x02\xff garbage\n==\n=3\n", std::nullopt},
        {"", std::nullopt},
    };
    // WriteFile truncates the file, so each row is read alone.
    for (const NumberCase& c : cases) {
        WriteSettings(c.file);
        EXPECT_EQ(ReadSettingNumber("LogConf"), c.expected) << "file: " << c.file;
    }
}

TEST_F(SettingsTest, ReadsTextTrimmedAroundTheValue) {
    WriteSettings("LogConf=0x10006\nLogFilePath = /var/log/a b/ \nEmpty=\n");
    // Spaces around "=" and after the value are trimmed, while the inner space and trailing slash
    // stay.
    EXPECT_EQ(ReadSetting("LogFilePath"), "/var/log/a b/");
    EXPECT_EQ(ReadSetting("Empty"), "");
    EXPECT_EQ(ReadSetting("Missing"), std::nullopt);
    EXPECT_EQ(ReadSetting(""), std::nullopt);
}

TEST_F(SettingsTest, FileThatIsNotARegularReadableFileGivesNothing) {
    EXPECT_EQ(ReadSetting("LogConf"), std::nullopt); // no file at all

    // A directory at the file's path counts as no file.
    std::filesystem::create_directories(dir.path / "config/Talvik/Pelto.conf");
    EXPECT_EQ(ReadSetting("LogConf"), std::nullopt);
    std::filesystem::remove(dir.path / "config/Talvik/Pelto.conf");

    // A FIFO must not block the reader waiting for a writer.
    ASSERT_EQ(mkfifo((dir.path / "config/Talvik/Pelto.conf").c_str(), 0600), 0);
    EXPECT_EQ(ReadSetting("LogConf"), std::nullopt);
    std::filesystem::remove(dir.path / "config/Talvik/Pelto.conf");

    // Just over 70 KiB gives nothing although the first line is valid, so the reader has a size
    // limit somewhere below that.
    WriteSettings("LogConf=1\n" + std::string(70 * 1024, '#'));
    EXPECT_EQ(ReadSetting("LogConf"), std::nullopt);
}

// While XDG_CONFIG_HOME is absolute its file wins (1 over 9). When it is unset or relative,
// HOME/.config is read instead.
TEST_F(SettingsTest, FallsBackToHomeConfigWhenTheVariableIsUnsetOrRelative) {
    Testing::WriteFile(dir.path / "home/.config/Talvik/Pelto.conf", "LogConf=9\n");
    WriteSettings("LogConf=1\n");
    EXPECT_EQ(ReadSettingNumber("LogConf"), 1u);
    {
        Testing::ScopedEnv unset{"XDG_CONFIG_HOME", std::nullopt};
        EXPECT_EQ(ReadSettingNumber("LogConf"), 9u);
    }
    Testing::ScopedEnv relative{"XDG_CONFIG_HOME", "config"};
    EXPECT_EQ(ReadSettingNumber("LogConf"), 9u);
}

} // namespace
} // namespace Vantrel::Platform
