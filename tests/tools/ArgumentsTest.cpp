// Values the host tools read from their command lines, and pelto-shot's settling pieces.
#include "tools/host/Arguments.h"
#include "tools/shot/BrowserWatch.h"

#include <gtest/gtest.h>

namespace Vantrel::Tools {
namespace {

// Each case pairs a text with the size ParseSize must give, or nullopt where it must refuse it:
// sides run from 1 to 16384, only a lowercase x separates them, and no sign, space, trailing text
// or overflowing number is taken.
TEST(ParseSize, AcceptsOnlySidesPeltoAccepts) {
    const struct {
        const char* text;
        std::optional<std::pair<int, int>> size;
    } cases[] = {
        {"1280x720", std::pair{1280, 720}},
        {"1x1", std::pair{1, 1}},
        {"16384x16384", std::pair{16384, 16384}},
        {"16385x10", std::nullopt},
        {"0x10", std::nullopt},
        {"10x0", std::nullopt},
        {"-5x10", std::nullopt},
        {"10x", std::nullopt},
        {"x10", std::nullopt},
        {"10X10", std::nullopt},
        {"10x10x", std::nullopt},
        {"10 x10", std::nullopt},
        {"", std::nullopt},
        {"99999999999x1", std::nullopt},
    };
    for (const auto& entry : cases) {
        const std::optional<Size> size = ParseSize(entry.text);
        // ASSERT rather than EXPECT, because when presence differs the field checks below would
        // read an empty optional.
        ASSERT_EQ(size.has_value(), entry.size.has_value()) << entry.text;
        if (size) {
            EXPECT_EQ(size->width, entry.size->first) << entry.text;
            EXPECT_EQ(size->height, entry.size->second) << entry.text;
        }
    }
}

// The maximum is inclusive: with 10, "10" is taken and "11" refused, and signs, fractions and
// empty text are refused as well.
TEST(ParseCount, WholeNumbersUpToTheMaximum) {
    EXPECT_EQ(ParseCount("0", 10), 0);
    EXPECT_EQ(ParseCount("10", 10), 10);
    EXPECT_EQ(ParseCount("11", 10), std::nullopt);
    EXPECT_EQ(ParseCount("-1", 10), std::nullopt);
    EXPECT_EQ(ParseCount("1.5", 10), std::nullopt);
    EXPECT_EQ(ParseCount("", 10), std::nullopt);
}

TEST(SelectorPresentExpression, CarriesTheSelectorAsAStringLiteral) {
    EXPECT_EQ(SelectorPresentExpression("#done"), "document.querySelector(\"#done\") !== null");
    EXPECT_EQ(SelectorPresentExpression("a[title=\"x\\\"]\n"),
              "document.querySelector(\"a[title=\\\"x\\\\\\\"]\\u000a\") !== null");
}

TEST(FrameQuiet, QuietOnlyAfterAFrameAndTheQuietTime) {
    using namespace std::chrono_literals;
    FrameQuiet quiet;
    const Clock::time_point start = Clock::now();
    // Tracks `frame` at `after` and asks whether the page has been quiet for 1 s, counting from
    // start; frame 0 stands for no frame drawn yet.
    const auto quietAt = [&](std::uint64_t frame, Clock::duration after) {
        quiet.Track(frame, start + after);
        return quiet.QuietSince(start, start + after, 1s);
    };
    EXPECT_FALSE(quietAt(0, 5s)) << "no frame yet";
    EXPECT_FALSE(quietAt(1, 5s));
    // Frame 1 was first seen at 5 s, so at 5.999 s only 999 ms of the needed 1 s have passed.
    EXPECT_FALSE(quietAt(1, 5s + 999ms));
    EXPECT_TRUE(quietAt(1, 6s));
    EXPECT_FALSE(quietAt(2, 6500ms)) << "a new frame starts the wait again";
    EXPECT_TRUE(quietAt(2, 7500ms));
}

// A frame drawn before the load ended (the blank page before a slow document) stood still, but the quiet time
// counts from the load end; and a frame after a moment is what tells that the page changed since.
TEST(FrameQuiet, FramesCountFromTheGivenMomentOn) {
    using namespace std::chrono_literals;
    FrameQuiet quiet;
    const Clock::time_point start = Clock::now();
    quiet.Track(1, start);
    const Clock::time_point loadEnd = start + 3s;
    EXPECT_TRUE(quiet.QuietSince(start, loadEnd, 1s)) << "the blank frame stood still for 3 s";
    // Asked from loadEnd, the frame that has stood still since start counts only from loadEnd, so
    // no quiet time has passed yet.
    EXPECT_FALSE(quiet.QuietSince(loadEnd, loadEnd, 1s));
    EXPECT_FALSE(quiet.QuietSince(loadEnd, loadEnd + 999ms, 1s));
    EXPECT_TRUE(quiet.QuietSince(loadEnd, loadEnd + 1s, 1s));
    EXPECT_FALSE(quiet.ChangedAfter(loadEnd));
    quiet.Track(2, loadEnd + 500ms);
    EXPECT_TRUE(quiet.ChangedAfter(loadEnd));
    // Frame 2 at loadEnd + 500 ms starts the wait again, so quiet comes only at loadEnd + 1500 ms.
    EXPECT_FALSE(quiet.QuietSince(loadEnd, loadEnd + 1s, 1s))
        << "the content's frame came after the load end";
    EXPECT_TRUE(quiet.QuietSince(loadEnd, loadEnd + 1500ms, 1s));
}

} // namespace
} // namespace Vantrel::Tools
