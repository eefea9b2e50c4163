// The one language-tag rule both systems' locale names go through.
#include "platform/Locale.h"

#include <gtest/gtest.h>

namespace Vantrel::Platform {
namespace {

// One row of the table: the language and optional country given to LanguageTag, and the tag it
// must return.
struct TagCase {
    const char* language;
    std::optional<std::string_view> country;
    const char* expected;
};

TEST(LanguageTagTest, LetterCaseIsFixedAndAnythingElseFallsBackToEnglish) {
    // Only letter case is normalised: language lower, country upper, and a missing country gives
    // the bare language. An empty country, a script such as "Hans", digits mixed into letters or
    // punctuation all give "en-US".
    const TagCase cases[] = {
        {"ko", "KR", "ko-KR"},        {"DE", "de", "de-DE"},       {"fil", "PH", "fil-PH"},
        {"es", "419", "es-419"},      {"ko", std::nullopt, "ko"},  {"KO", std::nullopt, "ko"},
        {"C", std::nullopt, "en-US"}, {"", std::nullopt, "en-US"}, {"ko", "", "en-US"},
        {"zh", "Hans", "en-US"},      {"ko", "K1", "en-US"},       {"k1", "KR", "en-US"},
        {"..", "KR", "en-US"},
    };
    // The failure message names the inputs, printing "(none)" for an absent country.
    for (const TagCase& c : cases)
        EXPECT_EQ(LanguageTag(c.language, c.country), c.expected)
            << c.language << " / " << c.country.value_or("(none)");
}

} // namespace
} // namespace Vantrel::Platform
