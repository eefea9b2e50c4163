/*
 * Checks that FixedText writes decimal and hex numbers into a caller's buffer, and that text which
 * does not fit is cut while the buffer stays NUL-terminated.
 */
#include "crash/FixedText.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vantrel::Crash {
namespace {

TEST(FixedText, FormatsNumbersWithoutTheCLibrary) {
    char buffer[128];
    FixedText text(buffer, sizeof buffer);
    // The int64 minimum cannot be negated within int64, so it is the edge case for writing a
    // negative number as its sign and digits.
    text.AddDecimal(0).Add(" ").AddDecimal(-42).Add(" ").AddDecimal(std::numeric_limits<std::int64_t>::min());
    text.Add(" ").AddHex(0).Add(" ").AddHex(0xdeadbeefULL).Add(" ").AddHex(~0ULL);
    EXPECT_EQ(text.View(), "0 -42 -9223372036854775808 0x0 0xdeadbeef 0xffffffffffffffff");
    EXPECT_STREQ(text.CString(), buffer);
}

TEST(FixedText, CutsWhatDoesNotFitAndStaysTerminated) {
    char buffer[6];
    FixedText text(buffer, sizeof buffer);
    // A 6-byte buffer holds five characters and the terminator, so "abc" followed by 12345 is cut
    // to "abc12" and the last three digits are dropped.
    text.Add("abc").AddDecimal(12345);
    EXPECT_EQ(text.View(), "abc12");
    EXPECT_STREQ(buffer, "abc12");
    text.Truncate(2);
    EXPECT_STREQ(buffer, "ab");
}

} // namespace
} // namespace Vantrel::Crash
