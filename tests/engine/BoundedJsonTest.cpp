// Reading JSON within a size and a depth limit: what is read, what is refused and why, and that a refusal
// never escapes as an exception.
#include "engine/BoundedJson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Vantrel::Engine::BoundedJsonReader;
using Vantrel::Engine::JsonFailure;
using Vantrel::Engine::JsonLimits;

// Nests `depth` arrays around an empty one. 3 gives "[[[]]]", which the cases count as 3 levels,
// so NestedArrays(32) sits exactly at a 32-level limit.
std::string NestedArrays(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

// `depth` levels of values: objects down to a number, which is the last level.
std::string NestedObjects(int depth) {
    std::string text;
    for (int level = 1; level < depth; ++level)
        text += R"({"a":)";
    // For depth 3 the loop adds two openings, giving {"a":{"a":1}}: two objects and the number
    // make 3 levels. Depth 1 gives "1" alone.
    return text + "1" + std::string(static_cast<std::size_t>(depth - 1), '}');
}

// One input, the limits it is read under and the failure it must give; name labels any mismatch.
struct Case {
    const char* name;
    std::string text;
    JsonLimits limits;
    JsonFailure failure;
};

TEST(BoundedJson, ReadsWhatIsWithinItsLimitsAndRefusesTheRest) {
    // The first limit is a size in bytes and the second a depth in levels. The page reader allows
    // 1 MiB and 32 levels, the Chromium one 256 MiB and 1000; "exactly the size" shows the byte
    // count includes the quotes, since "abcd" quoted is 6 bytes.
    const JsonLimits page{1 << 20, 32};
    const JsonLimits chromium{256u << 20, 1000};
    // In "too large is told before too deep", 100 nested arrays are 200 bytes against a 10-byte
    // limit and 100 levels against 32, and only TooLarge may be reported.
    const Case cases[] = {
        {"object", R"({"callIdx":3,"type_list":["pause"]})", page, JsonFailure::None},
        {"bare number is one level", "1", {16, 1}, JsonFailure::None},
        {"[1] is two levels", "[1]", {16, 1}, JsonFailure::TooDeep},
        {"arrays at the limit", NestedArrays(32), page, JsonFailure::None},
        {"arrays one over", NestedArrays(33), page, JsonFailure::TooDeep},
        {"objects at the limit", NestedObjects(32), page, JsonFailure::None},
        {"objects one over", NestedObjects(33), page, JsonFailure::TooDeep},
        {"999 deep for a page", NestedArrays(999), page, JsonFailure::TooDeep},
        {"1001 deep for a page", NestedArrays(1001), page, JsonFailure::TooDeep},
        {"100000 deep for a page", NestedArrays(100000), page, JsonFailure::TooDeep},
        {"100000 opened, never closed", std::string(100000, '['), page, JsonFailure::TooDeep},
        {"999 deep from Chromium", NestedArrays(999), chromium, JsonFailure::None},
        {"1001 deep from Chromium", NestedArrays(1001), chromium, JsonFailure::TooDeep},
        {"100000 deep from Chromium", NestedArrays(100000), chromium, JsonFailure::TooDeep},
        {"exactly the size", R"("abcd")", {6, 32}, JsonFailure::None},
        {"a byte over the size", R"("abcde")", {6, 32}, JsonFailure::TooLarge},
        {"too large is told before too deep", NestedArrays(100), {10, 32}, JsonFailure::TooLarge},
        {"comments are allowed", "// note\n{\"a\":1}", page, JsonFailure::None},
        {"empty", "", page, JsonFailure::NotJson},
        {"a word", "none", page, JsonFailure::NotJson},
        {"unclosed", R"({"a":)", page, JsonFailure::NotJson},
    };
    for (const Case& test : cases) {
        // Each case gets a fresh reader, so no case depends on what an earlier one left behind.
        BoundedJsonReader reader(test.limits);
        const auto document = reader.Read(test.text);
        EXPECT_EQ(document.failure, test.failure) << test.name << ": " << document.detail;
        // Read() must be true exactly when no failure is expected, and a refused document must
        // carry a null value.
        EXPECT_EQ(document.Read(), test.failure == JsonFailure::None) << test.name;
        EXPECT_TRUE(document.Read() || document.value.isNull()) << test.name;
    }
}

TEST(BoundedJson, AReaderGoesOnReadingAfterARefusal) {
    // The same reader takes a TooDeep and a NotJson refusal and must still parse the next text
    // fully, nested members included.
    BoundedJsonReader reader({1 << 20, 32});
    ASSERT_EQ(reader.Read(NestedArrays(1001)).failure, JsonFailure::TooDeep);
    ASSERT_EQ(reader.Read("{").failure, JsonFailure::NotJson);
    const auto document = reader.Read(R"({"callIdx":7,"list":[[1,2],{"b":true}]})");
    ASSERT_TRUE(document.Read()) << document.detail;
    EXPECT_EQ(document.value["callIdx"].asInt(), 7);
    EXPECT_TRUE(document.value["list"][1]["b"].asBool());
}

} // namespace
