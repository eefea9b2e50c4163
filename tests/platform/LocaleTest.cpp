// The user's language from the locale variables.
#include "platform/Locale.h"

#include "tests/platform/TestDirs.h"

#include <gtest/gtest.h>

namespace Vantrel::Platform {
namespace {

// Each field is one variable's value, where nullopt means unset. Unset is not the same as set to
// an empty string.
struct LanguageCase {
    std::optional<std::string> lcAll;
    std::optional<std::string> lcMessages;
    std::optional<std::string> lang;
    const char* expected;
};

// LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty value is skipped like an unset
// one (last row). The expected tags show the codeset after '.' and the modifier after '@' dropped
// and '_' turned into '-'. C, POSIX, empty and malformed values give "en-US".
TEST(LocaleTest, LanguageComesFromTheFirstSetLocaleVariable) {
    const LanguageCase cases[] = {
        {std::nullopt, std::nullopt, "ko_KR.UTF-8", "ko-KR"},
        {std::nullopt, std::nullopt, "en_GB", "en-GB"},
        {std::nullopt, std::nullopt, "sr_RS@latin", "sr-RS"},
        {std::nullopt, std::nullopt, "es_419.UTF-8", "es-419"},
        {std::nullopt, std::nullopt, "DE_de", "de-DE"},
        {std::nullopt, std::nullopt, "fil_PH", "fil-PH"},
        {std::nullopt, std::nullopt, "ko", "ko"},
        {std::nullopt, std::nullopt, "C", "en-US"},
        {std::nullopt, std::nullopt, "C.UTF-8", "en-US"},
        {std::nullopt, std::nullopt, "POSIX", "en-US"},
        {std::nullopt, std::nullopt, "", "en-US"},
        {std::nullopt, std::nullopt, std::nullopt, "en-US"},
        {std::nullopt, std::nullopt, "ko_", "en-US"},
        {std::nullopt, std::nullopt, "../../etc", "en-US"},
        {std::nullopt, std::nullopt, "ko_K1", "en-US"},
        {std::nullopt, "ja_JP.UTF-8", "ko_KR.UTF-8", "ja-JP"},
        {"fr_FR", "ja_JP.UTF-8", "ko_KR.UTF-8", "fr-FR"},
        {"", "", "ko_KR.UTF-8", "ko-KR"},
    };
    // The three ScopedEnv objects live for one iteration only. They restore the earlier values at
    // the end of each pass, so no row leaks into the next row or into other tests.
    for (const LanguageCase& c : cases) {
        Testing::ScopedEnv lcAll{"LC_ALL", c.lcAll};
        Testing::ScopedEnv lcMessages{"LC_MESSAGES", c.lcMessages};
        Testing::ScopedEnv lang{"LANG", c.lang};
        EXPECT_EQ(UserDefaultLanguage(), c.expected)
            << "LC_ALL=" << c.lcAll.value_or("-") << " LC_MESSAGES=" << c.lcMessages.value_or("-")
            << " LANG=" << c.lang.value_or("-");
    }
}

} // namespace
} // namespace Vantrel::Platform
