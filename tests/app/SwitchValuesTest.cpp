// What counts as a language list and as printable text for the engine's switches.
#include "app/SwitchValues.h"

#include <gtest/gtest.h>

#include <string>

namespace Vantrel {
namespace {

TEST(SwitchValuesTest, LanguageLists) {
    // Accepted lists are comma-separated tags with hyphen-joined subtags, including a four-letter
    // script and a numeric region. Refused inputs include empty items, dangling hyphens, spaces,
    // newlines, quality weights, a leading digit, nine-letter parts and non-ASCII bytes.
    const std::pair<std::string, bool> cases[] = {
        {"ko-KR", true},
        {"en", true},
        {"en-US,en", true},
        {"zh-Hant-TW", true},
        {"es-419", true},
        {"", false},
        {"e", false},
        {"en-", false},
        {"-US", false},
        {"en,,fr", false},
        {"en US", false},
        {"en\nUS", false},
        {"en-US;q=1", false},
        {"123", false},
        {"abcdefghi", false},
        {"en-abcdefghi", false},
        {"\xed\x95\x9c", false},
        {std::string("en\0US", 5), false},
    };
    // The length-taking string constructor keeps the embedded NUL, so that case tests the byte
    // itself rather than ending at "en". Streaming text names the failing case.
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsLanguageList(text), valid) << text;
}

TEST(SwitchValuesTest, PrintableText) {
    EXPECT_TRUE(IsPrintableText("Mozilla/5.0 (X11; Linux x86_64) Game/1.0"));
    // 1024 characters is accepted and 1025 is refused.
    EXPECT_TRUE(IsPrintableText(std::string(1024, 'a')));
    EXPECT_FALSE(IsPrintableText(std::string(1025, 'a')));
    // Tab, carriage return, line feed, DEL and non-ASCII bytes each make text unprintable.
    for (const char* text : {"a\nb", "a\rb", "a\tb", "\x7f", "\xed\x95\x9c"})
        EXPECT_FALSE(IsPrintableText(text)) << text;
}

} // namespace
} // namespace Vantrel
