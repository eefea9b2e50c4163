// The manager's info fields as the crash reporter writes them into a report.
#include "app/WebBrowserManager.h"
#include "crash/CrashReporter.h"
#include "tests/crash/ReportReading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace Vantrel;
using Crash::Testing::HeadValue;
using Crash::Testing::SectionLines;
using ::testing::ElementsAre;

// Each test gets a fresh manager and an empty report folder named after this process's id, removed
// again afterwards.
class CrashReportInfo : public testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("pelto-report-info-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        // After the manager's constructor, which points the reporter at the cache folder.
        CrashReporter_SetReportFolder(folder.c_str());
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Reads the whole file at the path CrashReporter_WriteReport returned.
    static std::string Report(const std::string& path) {
        std::ifstream file(path);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    WebBrowserManager manager;
    std::filesystem::path folder;
};

// With no run, the fields hold only IsMainProcess and SucceededDxVersion, and the report's head
// says the client exited.
TEST_F(CrashReportInfo, OutsideARunTheProcessIsNoMainProcessAndHasExited) {
    const std::string report = Report(CrashReporter_WriteReport("test"));
    EXPECT_EQ(HeadValue(report, "client exited"), "yes");
    EXPECT_THAT(SectionLines(report, "fields:"),
                ElementsAre("IsMainProcess: false", "SucceededDxVersion: 0"));
}

// Each handled code is recorded; writing a report empties the record, so the second report lists
// none and a later code appears alone in the third. Codes are joined by spaces, with a trailing
// one.
TEST_F(CrashReportInfo, EachReportTakesTheCodesReceivedSinceTheLastOne) {
    for (std::int32_t code : {0, 10, 3})
        manager.HandleCmd({3, code, 0}, nullptr);
    EXPECT_THAT(SectionLines(Report(CrashReporter_WriteReport("first")), "fields:"),
                ElementsAre("IsMainProcess: false", "SucceededDxVersion: 0", "recentCmdCode: 0 10 3 "));
    EXPECT_TRUE(manager.RecentCmdCodes().empty());
    EXPECT_THAT(SectionLines(Report(CrashReporter_WriteReport("second")), "fields:"),
                ElementsAre("IsMainProcess: false", "SucceededDxVersion: 0"));
    manager.HandleCmd({3, -4, 0}, nullptr);
    EXPECT_THAT(SectionLines(Report(CrashReporter_WriteReport("third")), "fields:"),
                ElementsAre("IsMainProcess: false", "SucceededDxVersion: 0", "recentCmdCode: -4 "));
}

// CrashReporter_UpdateInfo refreshes the fields without draining the codes, which only writing a
// report takes.
TEST_F(CrashReportInfo, KeepingTheFieldsUpToDateTakesNoCodes) {
    manager.HandleCmd({3, 25, 0}, nullptr);
    CrashReporter_UpdateInfo();
    EXPECT_EQ(manager.RecentCmdCodes().size(), 1u);
}

} // namespace
