/*
 * Tests command-line parsing. A table of command strings is parsed, and each case checks whether a
 * named switch is found and what value it returns. Two further tests check that appended switches
 * land before plain arguments in the argv, and that the global command line is the one built from
 * argc and argv.
 */
#include "engine/CefCommandLine.h"

#include <gtest/gtest.h>

namespace {

// The expected value is an empty string both for a switch given without a value and for a switch
// that is absent.
struct ParseCase {
    const char* commandLine;
    const char* name;
    bool present;
    const char* value;
};

class CommandLineParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, FindsSwitchAndValue) {
    const ParseCase& c = GetParam();
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromString(c.commandLine);
    EXPECT_EQ(commandLine->HasSwitch(c.name), c.present);
    // Comparing through ToString lets an absent switch be checked the same way, as an empty
    // string.
    EXPECT_EQ(commandLine->GetSwitchValue(c.name).ToString(), c.value);
}

// The cases cover these rules: a single dash also marks a switch, and a quoted token keeps its
// space inside the value. When a switch repeats, the last value wins. A plain argument is never a
// switch.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineParse,
                         testing::Values(ParseCase{"pelto --pelto_pid=42", "pelto_pid", true, "42"},
                                         ParseCase{"pelto --pelto_pid=", "pelto_pid", true, ""},
                                         ParseCase{"pelto --use_gpu", "use_gpu", true, ""},
                                         ParseCase{"pelto --use_gpu=0", "use_gpu", true, "0"},
                                         ParseCase{"pelto -type=renderer", "type", true, "renderer"},
                                         ParseCase{"pelto \"--user_agent=Game Client/1.0\"", "user_agent",
                                                   true, "Game Client/1.0"},
                                         ParseCase{"pelto --a=1 --a=2", "a", true, "2"},
                                         ParseCase{"pelto --language=ko-KR --unknown_switch=x", "language",
                                                   true, "ko-KR"},
                                         ParseCase{"pelto plain-argument", "plain-argument", false, ""},
                                         ParseCase{"pelto", "pelto_pid", false, ""}));

// The expected argv keeps the program path first and puts the appended switches after the parsed
// ones, in call order, as "--name=value". The plain argument page.html stays last.
TEST(CommandLine, AppendedSwitchesComeBackInOrderForExec) {
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromString("/usr/bin/pelto --pelto_pid=7 page.html");
    commandLine->AppendSwitchWithValue("autoplay-policy", "no-user-gesture-required");
    commandLine->AppendSwitch("disable-gpu");
    EXPECT_EQ(commandLine->GetArgv(), (std::vector<std::string>{"/usr/bin/pelto", "--pelto_pid=7",
                                                                "--autoplay-policy=no-user-gesture-required",
                                                                "--disable-gpu", "page.html"}));
}

TEST(CommandLine, GlobalCommandLineIsTheOneInitialised) {
    const char* argv[] = {"pelto", "--use_gpu"};
    // The argument count 2 covers the program name, so use_gpu is the only switch.
    CefCommandLine::InitGlobalCommandLine(2, argv);
    EXPECT_TRUE(CefCommandLine::GetGlobalCommandLine()->HasSwitch("use_gpu"));
}

} // namespace
