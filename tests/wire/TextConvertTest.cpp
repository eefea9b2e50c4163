/*
 * Checks the UTF-8 and UTF-16 converters with a table of well-formed and ill-formed UTF-8 and the
 * UTF-16 each should give, a round trip of well-formed text, and unpaired surrogates going to
 * UTF-8.
 */
#include "wire/TextConvert.h"

#include <gtest/gtest.h>

namespace Vantrel::Pelto {
namespace {

using namespace std::string_literals;

struct Utf8Case {
    const char* name;
    // Built from ""s literals, so embedded NULs such as the one in "a\0b" count toward the length
    // and must come through.
    std::string utf8;
    std::u16string utf16;
};

// Ill-formed input becomes U+FFFD per maximal invalid part and the text around it survives.
const Utf8Case Utf8Cases[] = {
    {"empty", ""s, u""s},
    {"ascii", "a\0b"s, u"a\0b"s},
    {"two bytes", "\xC3\xA9"s, u"\u00E9"s},
    {"hangul", "\xEA\xB0\x80"s, u"\uAC00"s},
    {"astral", "\xF0\x9F\x98\x80"s, u"\U0001F600"s},
    {"stray continuation", "a\x80z"s, u"a\uFFFDz"s},
    {"truncated at end", "a\xE2\x82"s, u"a\uFFFD"s},
    {"truncated before ascii", "\xE2\x82z"s, u"\uFFFDz"s},
    {"overlong", "\xC0\xAF"s, u"\uFFFD\uFFFD"s},
    {"overlong three", "\xE0\x80\x80"s, u"\uFFFD\uFFFD\uFFFD"s},
    {"surrogate", "\xED\xA0\x80"s, u"\uFFFD\uFFFD\uFFFD"s},
    {"past max", "\xF4\x90\x80\x80"s, u"\uFFFD\uFFFD\uFFFD\uFFFD"s},
    {"invalid lead", "\xFF"s, u"\uFFFD"s},
};

// Overlong, surrogate and past-maximum forms give one U+FFFD per byte because no prefix of them is
// valid, while a truncated but valid start such as E2 82 gives a single U+FFFD.
TEST(TextConvertTest, Utf8ToUtf16) {
    for (const Utf8Case& c : Utf8Cases) {
        // Streams the case name so a failure names its row.
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
    }
}

TEST(TextConvertTest, WellFormedTextRoundTrips) {
    // One-, two-, three- and four-byte sequences, each of which must come back unchanged.
    const std::string text = "x\xC3\xA9\xEA\xB0\x80\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
}

TEST(TextConvertTest, UnpairedSurrogatesBecomeReplacement) {
    // Each lone surrogate, high or low, becomes EF BF BD, the UTF-8 form of U+FFFD, and the
    // letters around it are kept.
    const std::u16string lone{u'a', char16_t{0xD800}, u'b', char16_t{0xDC00}};
    EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD"
                                 "b\xEF\xBF\xBD");
    // A high surrogate with no unit after it is also unpaired.
    const std::u16string highAtEnd{char16_t{0xDBFF}};
    EXPECT_EQ(Utf16ToUtf8(highAtEnd), "\xEF\xBF\xBD");
    // The highest scalar value, written as a surrogate pair, must still become one four-byte
    // sequence.
    EXPECT_EQ(Utf16ToUtf8(u"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
}

} // namespace
} // namespace Vantrel::Pelto
