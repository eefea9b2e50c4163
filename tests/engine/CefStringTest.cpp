// Engine strings to and from wide text, whatever the size of wchar_t (4 bytes on Linux, 2 on Windows).
#include "engine/CefBase.h"

#include <gtest/gtest.h>

namespace {

TEST(CefString, WideTextRoundTripsWithCharactersOutsideTheBasicPlane) {
    const std::pair<std::u16string, std::wstring> cases[] = {
        {u"", L""},
        {u"plain", L"plain"},
        {u"\ud55c\uae00", L"\ud55c\uae00"},
        {u"a\U0001F600b", L"a\U0001F600b"},
        {u"\U0001F600\U0001F680", L"\U0001F600\U0001F680"},
    };
    for (const auto& [utf16, wide] : cases) {
        EXPECT_TRUE(CefString(utf16).ToWString() == wide) << CefString(utf16).ToString();
        EXPECT_TRUE(CefString(wide).ToString16() == utf16) << CefString(utf16).ToString();
    }
}

TEST(CefString, LoneSurrogateStaysOneUnit) {
    const std::u16string lone = u"x\xD800y";
    const std::wstring wide = CefString(lone).ToWString();
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(static_cast<std::uint32_t>(wide[1]), 0xD800u);
}

} // namespace
