// The Windows half of the seam on a real Windows (or Wine): registry settings, known folders, the process
// snapshot and handles, named shared memory, the version and the calendar.
#include "platform/Locale.h"
#include "platform/OsVersion.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/ProcessWatch.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/SharedMemory.h"
#include "platform/Time.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace Vantrel::Platform {
namespace {

using namespace std::chrono_literals;

// The settings key of a private HKEY_CURRENT_USER: this process sees its own stand-in for the user's key,
// so tests running at once never see each other's values. Volatile like every test's stand-in
// (EnableLogSettings): a stable key cannot be made under the volatile parent another test may have made.
class RegistrySettingsTest : public testing::Test {
protected:
    // This creates a volatile key per process id under the real HKEY_CURRENT_USER, then redirects
    // this process's HKEY_CURRENT_USER to it. Reads of SOFTWARE\Talvik\Pelto by the code under
    // test then reach settingsKey, which is made directly under userKey.
    void SetUp() override {
        const std::wstring stand = L"Software\\PeltoTests\\" + std::to_wstring(::GetCurrentProcessId());
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, stand.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, &userKey, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, userKey), ERROR_SUCCESS);
        ASSERT_EQ(::RegCreateKeyExW(userKey, L"SOFTWARE\\Talvik\\Pelto", 0, nullptr, REG_OPTION_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, &settingsKey, nullptr),
                  ERROR_SUCCESS);
    }
    // The redirection is undone before the last RegDeleteKeyW, so that call reaches the real user
    // key where the per-process key was made. RegDeleteTreeW with a null subkey first empties
    // userKey.
    void TearDown() override {
        ::RegCloseKey(settingsKey);
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        ::RegDeleteTreeW(userKey, nullptr);
        ::RegCloseKey(userKey);
        const std::wstring stand = L"Software\\PeltoTests\\" + std::to_wstring(::GetCurrentProcessId());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, stand.c_str());
    }

    // An ASSERT in a void helper returns only from the helper. The calling test still runs on but
    // is marked failed.
    void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(::RegSetValueExW(settingsKey, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    void SetText(const wchar_t* name, const std::wstring& text) {
        // The size counts the terminating null. For example, "12345" stores 6 wchar_t, which is 12
        // bytes.
        Set(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    HKEY userKey = nullptr;
    HKEY settingsKey = nullptr;
};

// ReadSettingNumber accepts any value of exactly four bytes whatever its type. So the 4-byte
// REG_BINARY reads as 42, while the 8-byte REG_QWORD and the string give nothing.
TEST_F(RegistrySettingsTest, NumbersAreFourByteValuesOfAnyType) {
    const DWORD logConf = 0x10006;
    Set(L"LogConf", REG_DWORD, &logConf, sizeof logConf);
    const std::uint32_t binary = 42;
    Set(L"Binary", REG_BINARY, &binary, sizeof binary);
    const std::uint64_t wide = 7;
    Set(L"Quad", REG_QWORD, &wide, sizeof wide);
    SetText(L"Text", L"12345");

    EXPECT_EQ(ReadSettingNumber("LogConf"), 0x10006u);
    EXPECT_EQ(ReadSettingNumber("logconf"), 0x10006u) << "value names compare without case";
    EXPECT_EQ(ReadSettingNumber("Binary"), 42u);
    EXPECT_EQ(ReadSettingNumber("Quad"), std::nullopt);
    EXPECT_EQ(ReadSettingNumber("Text"), std::nullopt);
    EXPECT_EQ(ReadSettingNumber("Missing"), std::nullopt);
    // An empty name must not match the key's default value.
    EXPECT_EQ(ReadSettingNumber(""), std::nullopt);
}

TEST_F(RegistrySettingsTest, TextsAreStringValuesInUtf8) {
    // The two non-ASCII UTF-16 characters must come back as their three-byte UTF-8 forms, six
    // bytes in all.
    SetText(L"LogFilePath", L"C:\\logs\\\uD55C\uAE00");
    const std::wstring unterminated = L"abc";
    // The size leaves out the terminator, so the stored string has no trailing null, and
    // ReadSetting must still give exactly "abc".
    Set(L"Bare", REG_SZ, unterminated.c_str(), static_cast<DWORD>(unterminated.size() * sizeof(wchar_t)));
    const DWORD number = 5;
    Set(L"Number", REG_DWORD, &number, sizeof number);

    EXPECT_EQ(ReadSetting("LogFilePath"), "C:\\logs\\\xED\x95\x9C\xEA\xB8\x80");
    EXPECT_EQ(ReadSetting("Bare"), "abc");
    EXPECT_EQ(ReadSetting("Number"), std::nullopt);
    EXPECT_EQ(ReadSetting("Missing"), std::nullopt);
}

TEST_F(RegistrySettingsTest, MissingKeyGivesNothing) {
    ::RegCloseKey(settingsKey);
    settingsKey = nullptr;
    // Deleting SOFTWARE under the redirected key removes the settings key's parent, so both
    // readers find no key at all.
    ASSERT_EQ(::RegDeleteTreeW(userKey, L"SOFTWARE"), ERROR_SUCCESS);
    EXPECT_EQ(ReadSettingNumber("LogConf"), std::nullopt);
    EXPECT_EQ(ReadSetting("LogFilePath"), std::nullopt);
}

TEST(Win32PathsTest, FoldersAndExecutableOfThisProcess) {
    const std::optional<std::string> cache = CacheFolder();
    ASSERT_TRUE(cache.has_value());
    EXPECT_TRUE(std::filesystem::path(*cache).is_absolute()) << *cache;
    // These checks tie the test to the binary's file name and to std::filesystem's view of the
    // working directory.
    EXPECT_EQ(CurrentDirectory(), std::filesystem::current_path().string());
    EXPECT_EQ(ExecutableName(), "platform_tests.exe");
    ASSERT_TRUE(ExecutablePath().has_value());
    EXPECT_TRUE(ExecutablePath()->ends_with("\\platform_tests.exe")) << *ExecutablePath();
}

TEST(Win32LocaleTest, LanguageIsLanguageAndOptionalRegion) {
    const std::string language = UserDefaultLanguage();
    // The pattern is two or three lowercase letters, optionally followed by a hyphen and either
    // two capitals or three digits, such as "en-US" or "es-419".
    EXPECT_TRUE(std::regex_match(language, std::regex("[a-z]{2,3}(-([A-Z]{2}|[0-9]{3}))?"))) << language;
}

// A child that ends with the given code once `release` is signalled (it waits for nothing when null).
class ChildProcess {
public:
    // The child runs cmd.exe /c exit N with no window. CreateProcessW may write into its command
    // line, hence the non-const string and data().
    explicit ChildProcess(int exitCode) {
        std::wstring commandLine = L"cmd.exe /c exit " + std::to_wstring(exitCode);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &startup, &information);
    }
    // Handles are closed only after a successful start. The wait of up to 10 s keeps a
    // still-running child from outliving the test unnoticed.
    ~ChildProcess() {
        if (started) {
            ::WaitForSingleObject(information.hProcess, 10000);
            ::CloseHandle(information.hThread);
            ::CloseHandle(information.hProcess);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return started; }
    Pid Id() const { return static_cast<Pid>(information.dwProcessId); }
    // This is true only if the child ended within 10 seconds.
    bool WaitEnded() const { return ::WaitForSingleObject(information.hProcess, 10000) == WAIT_OBJECT_0; }

private:
    PROCESS_INFORMATION information{};
    bool started = false;
};

TEST(Win32ProcessTest, SnapshotKnowsThisProcessAndItsParent) {
    EXPECT_EQ(CurrentProcessId(), static_cast<Pid>(::GetCurrentProcessId()));
    EXPECT_EQ(ProcessName(CurrentProcessId()), "platform_tests.exe");
    const std::optional<Pid> parent = ParentProcessId(CurrentProcessId());
    ASSERT_TRUE(parent.has_value());
    const std::vector<Pid> ids = ListProcessIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), CurrentProcessId()), ids.end());
    ProcessStatus status;
    // QueryProcessStatus returns an error code, so false here means success.
    EXPECT_FALSE(QueryProcessStatus(CurrentProcessId(), status));
    EXPECT_FALSE(status.ended);
}

TEST(Win32ProcessTest, MissingProcessHasNoNameNoParentAndNoStatus) {
    // Process ids are multiples of 4; this one is not, so no process has it.
    const Pid missing = 0x7ffffff1;
    EXPECT_EQ(ProcessName(missing), "");
    EXPECT_EQ(ParentProcessId(missing), std::nullopt);
    ProcessStatus status;
    EXPECT_EQ(QueryProcessStatus(missing, status), std::errc::no_such_process);
    // Zero and negative ids are refused the same way as an unused one.
    EXPECT_EQ(QueryProcessStatus(0, status), std::errc::no_such_process);
    EXPECT_EQ(QueryProcessStatus(-5, status), std::errc::no_such_process);
}

// ChildProcess keeps the child's handle open until it is destroyed, so the exit code of the ended
// process can still be queried. WaitEnded makes sure the process has ended first.
TEST(Win32ProcessTest, EndedChildReportsItsExitCodeWhileAHandleIsOpen) {
    ChildProcess child(7);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitEnded());
    ProcessStatus status;
    ASSERT_FALSE(QueryProcessStatus(child.Id(), status));
    EXPECT_TRUE(status.ended);
    EXPECT_EQ(status.exitCode, 7);
}

// The parameter is the pinned flag given to Open, and Pinned must echo it back.
class Win32ProcessWatchTest : public testing::TestWithParam<bool> {};

TEST_P(Win32ProcessWatchTest, EndOfTheWatchedProcessIsSeenWithItsExitCode) {
    ChildProcess child(3);
    ASSERT_TRUE(child.Started());
    ProcessWatch watch;
    ASSERT_FALSE(watch.Open(child.Id(), GetParam()));
    EXPECT_EQ(watch.Pinned(), GetParam());
    ProcessStatus status;
    ProcessWatch::Outcome outcome = ProcessWatch::Outcome::Running;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Wait is polled in 50 ms slices until it stops reporting Running or 20 seconds pass.
    while (outcome == ProcessWatch::Outcome::Running && std::chrono::steady_clock::now() < deadline)
        outcome = watch.Wait(50ms, status);
    EXPECT_EQ(outcome, ProcessWatch::Outcome::Ended);
    EXPECT_EQ(status.exitCode, 3);
}

TEST_P(Win32ProcessWatchTest, WakeEndsTheWaitOnALiveProcess) {
    ProcessWatch watch;
    ASSERT_FALSE(watch.Open(CurrentProcessId(), GetParam()));
    // Wake is called before Wait, so the wake must be remembered. Wait must return Woken at once,
    // since this process never ends on its own.
    watch.Wake();
    ProcessStatus status;
    EXPECT_EQ(watch.Wait(10s, status), ProcessWatch::Outcome::Woken);
}

TEST_P(Win32ProcessWatchTest, MissingProcessIsNotFound) {
    ProcessWatch watch;
    // Open still succeeds for an id no process has. The absence only shows when Wait reports
    // NotFound.
    ASSERT_FALSE(watch.Open(0x7ffffff1, GetParam()));
    ProcessStatus status;
    EXPECT_EQ(watch.Wait(10ms, status), ProcessWatch::Outcome::NotFound);
}

INSTANTIATE_TEST_SUITE_P(PinnedAndPolled, Win32ProcessWatchTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& pinned) {
                             // The instances are named by the flag, giving Pinned and Polled.
                             return pinned.param ? "Pinned" : "Polled";
                         });

// The name has a leading slash and is unique to the process and to the call.
std::string UniqueName(const char* what) {
    return std::string("/PeltoTest-") + what + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(UnpredictableNumber());
}

TEST(Win32SharedMemoryTest, ReaderSeesTheCreatorsBytesAndTheNameGoesWithTheCreator) {
    const std::string name = UniqueName("memory");
    SharedMemory created;
    ASSERT_FALSE(SharedMemory::Create(name, 10000, created));
    ASSERT_NE(created.MutableBytes(), nullptr);
    // New memory must read as zero, checked here at its last byte.
    EXPECT_EQ(created.Bytes()[9999], std::byte{0});
    std::memcpy(created.MutableBytes(), "frame", 5);

    SharedMemory taken;
    // While the creator holds the name, a second Create of it fails with file_exists.
    EXPECT_EQ(SharedMemory::Create(name, 10000, taken), std::errc::file_exists);

    SharedMemory reader;
    ASSERT_FALSE(SharedMemory::OpenReadOnly(name, reader));
    EXPECT_EQ(reader.MutableBytes(), nullptr);
    // The size is rounded up to whole pages, so it is at least the 10000 bytes asked for.
    EXPECT_GE(reader.Size(), 10000u) << "whole pages";
    EXPECT_EQ(std::memcmp(reader.Bytes(), "frame", 5), 0);

    // Assigning an empty SharedMemory releases the creator. The name is gone for later openers,
    // but the reader's existing mapping stays readable.
    created = SharedMemory();
    SharedMemory late;
    EXPECT_EQ(SharedMemory::OpenReadOnly(name, late), std::errc::no_such_file_or_directory);
    EXPECT_EQ(std::memcmp(reader.Bytes(), "frame", 5), 0) << "a mapping outlives the name";
}

TEST(Win32SharedMemoryTest, BadNamesAndSizesAreRefused) {
    SharedMemory memory;
    // The refused names are: empty, a bare slash, no leading slash, a backslash, a second slash,
    // and 252 characters in all.
    for (const std::string& name : {std::string(), std::string("/"), std::string("NoSlash"),
                                    std::string("/a\\b"), std::string("/a/b"), "/" + std::string(251, 'x')})
        EXPECT_EQ(SharedMemory::Create(name, 16, memory), std::errc::invalid_argument) << name;
    // A size of zero is refused even with a valid, unused name.
    EXPECT_EQ(SharedMemory::Create(UniqueName("empty"), 0, memory), std::errc::invalid_argument);
    EXPECT_EQ(SharedMemory::OpenReadOnly(UniqueName("missing"), memory),
              std::errc::no_such_file_or_directory);
}

TEST(Win32SystemTest, VersionCalendarAndRandomNumbers) {
    EXPECT_GE(GetOsVersion().major, 6u);
    // 86400 seconds is 1970-01-02 00:00 UTC. Local zone offsets are under a day either way, so the
    // local day is the 1st or the 2nd.
    const std::optional<CalendarTime> epoch = LocalCalendarTime(86400);
    ASSERT_TRUE(epoch.has_value());
    EXPECT_EQ(epoch->year, 1970);
    EXPECT_EQ(epoch->month, 1);
    EXPECT_TRUE(epoch->day == 1 || epoch->day == 2);
    std::set<std::uint32_t> numbers;
    for (int i = 0; i < 8; ++i)
        numbers.insert(UnpredictableNumber());
    // Eight draws must not all give the same number.
    EXPECT_GT(numbers.size(), 1u);
}

} // namespace
} // namespace Vantrel::Platform
