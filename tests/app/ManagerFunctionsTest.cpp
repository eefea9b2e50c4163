/*
 * Tests the manager's free helpers and its command handling without a run: volume parsing, the
 * cache path suffix, window-message routing, the record of recent command codes, and commands
 * refused when no client is attached. Each table test feeds its inputs through one function and
 * names the failing input in the message.
 */
#include "app/WebBrowserManager.h"

#include "platform/WinApiConstants.h"
#include "wire/BrowserCmdCode.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Vantrel;

// An empty string gives 1.0, not atof's 0; otherwise trailing junk is ignored, non-numbers give 0
// and negatives are kept.
TEST(ManagerFunctions, VolumeLevelParsesLikeAtof) {
    const std::vector<std::pair<std::string, float>> cases{{"", 1.0F},  {"0.5", 0.5F},      {"abc", 0.0F},
                                                           {"1", 1.0F}, {"0.25xyz", 0.25F}, {"-2", -2.0F}};
    for (const auto& [text, volume] : cases)
        EXPECT_FLOAT_EQ(ParseVolumeLevel(text), volume) << text;
}

// The suffix starts with the system's separator; the components taken keep the separators they had, and
// both separators cut (Windows paths may hold either).
TEST(ManagerFunctions, CacheSuffixTakesTheLastTwoDirectoryComponents) {
    // Every expected suffix starts with the preferred separator and Talvik: "/Talvik" on POSIX,
    // "\Talvik" on Windows.
    const std::string talvik =
        static_cast<char>(std::filesystem::path::preferred_separator) + std::string("Talvik");
    // Example: "C:/Games/Foo\Bar" keeps its mixed separators and gives "/Foo\Bar"; a root alone
    // gives no components, leaving just the separator and Talvik.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {"/games/Foo/Bar", "/Foo/Bar"},
        {"/Bar", "/Bar"},
        {"/", ""},
        {"/a/b/c/d", "/c/d"},
        {"C:\\Games\\Foo\\Bar", "\\Foo\\Bar"},
        {"C:\\Bar", "\\Bar"},
        {"C:\\", ""},
        {"C:/Games/Foo\\Bar", "/Foo\\Bar"},
        {"D:\\Games/Foo", "\\Games/Foo"}};
    for (const auto& [directory, tail] : cases)
        EXPECT_EQ(CachePathSuffix(directory), talvik + tail) << directory.value_or("<none>");
    // With no directory the last component is Pelto, joined by the preferred separator.
    EXPECT_EQ(CachePathSuffix(std::nullopt),
              talvik + static_cast<char>(std::filesystem::path::preferred_separator) + "Pelto");
}

// System key messages route like plain ones; WM_DEADCHAR and messages outside keys and mouse, such
// as WM_DESTROY, are dropped.
TEST(ManagerFunctions, WindowMessagesAreRoutedOrDropped) {
    using namespace Platform;
    const std::vector<std::pair<std::uint32_t, WinMsgRoute>> cases{{WM_KEYDOWN, WinMsgRoute::Key},
                                                                   {WM_KEYUP, WinMsgRoute::Key},
                                                                   {WM_CHAR, WinMsgRoute::Key},
                                                                   {WM_SYSKEYDOWN, WinMsgRoute::Key},
                                                                   {WM_SYSKEYUP, WinMsgRoute::Key},
                                                                   {WM_SYSCHAR, WinMsgRoute::Key},
                                                                   {WM_DEADCHAR, WinMsgRoute::Drop},
                                                                   {WM_MOUSEMOVE, WinMsgRoute::Mouse},
                                                                   {WM_LBUTTONDOWN, WinMsgRoute::Mouse},
                                                                   {WM_LBUTTONUP, WinMsgRoute::Mouse},
                                                                   {WM_LBUTTONDBLCLK, WinMsgRoute::Mouse},
                                                                   {WM_RBUTTONDOWN, WinMsgRoute::Mouse},
                                                                   {WM_RBUTTONUP, WinMsgRoute::Mouse},
                                                                   {WM_RBUTTONDBLCLK, WinMsgRoute::Mouse},
                                                                   {WM_MBUTTONDOWN, WinMsgRoute::Mouse},
                                                                   {WM_MBUTTONUP, WinMsgRoute::Mouse},
                                                                   {WM_MBUTTONDBLCLK, WinMsgRoute::Mouse},
                                                                   {WM_MOUSEWHEEL, WinMsgRoute::Mouse},
                                                                   {WM_MOUSELEAVE, WinMsgRoute::Mouse},
                                                                   {WM_DESTROY, WinMsgRoute::Drop}};
    for (const auto& [message, route] : cases)
        EXPECT_EQ(RouteWinMsg(message), route) << message;
}

// 150 codes go in and the oldest 50 fall out: the front is 1000 + 50, the back 1000 + 149.
TEST(ManagerFunctions, RecentCodesKeepTheLastHundredOldestFirst) {
    WebBrowserManager manager;
    for (std::int32_t i = 0; i < 150; ++i)
        // Codes that need no client or payload: invalid ones still count.
        manager.HandleCmd({3, 1000 + i, 0}, nullptr);
    ASSERT_EQ(manager.RecentCmdCodes().size(), 100u);
    EXPECT_EQ(manager.RecentCmdCodes().front(), 1050);
    EXPECT_EQ(manager.RecentCmdCodes().back(), 1149);
}

// A 16-byte zero payload: LoadUrl and SetAuthenticationToken fail with no client attached, while
// StopBrowser still returns true.
TEST(ManagerFunctions, CommandsThatNeedAClientFailWithoutOne) {
    WebBrowserManager manager;
    const std::uint8_t payload[16] = {};
    EXPECT_FALSE(
        manager.HandleCmd({3, static_cast<std::int32_t>(Pelto::BrowserCmdCode::LoadUrl), 16}, payload));
    EXPECT_FALSE(manager.HandleCmd(
        {3, static_cast<std::int32_t>(Pelto::BrowserCmdCode::SetAuthenticationToken), 16}, payload));
    EXPECT_TRUE(
        manager.HandleCmd({3, static_cast<std::int32_t>(Pelto::BrowserCmdCode::StopBrowser), 16}, payload));
}

} // namespace
