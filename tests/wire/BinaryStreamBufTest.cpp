/*
 * Unit tests of BinaryStreamBuf, a cursor over a caller's byte buffer that ForWriting or
 * ForReading creates. Each test writes or reads scalars and text through one stream, then checks
 * the buffer bytes, the values read and Position(). A failing call must leave the buffer, the
 * output variable and the position as they were. Test buffers are built with the Testing helpers
 * Bytes, Cat, Le32, Raw and Text.
 */
#include "wire/BinaryStreamBuf.h"

#include "tests/wire/WireBytes.h"

#include <gtest/gtest.h>

namespace Vantrel::Pelto {
namespace {

using Testing::Bytes;

TEST(BinaryStreamBufTest, ScalarsAreLittleEndian) {
    // 15 bytes is 4 + 2 + 1 + 4 + 4, so the buffer is exactly full after the five writes.
    Bytes bytes(15);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    ASSERT_TRUE(out.Write(std::uint32_t{0x04030201}) && out.Write(std::int16_t{-2}) && out.Write(true) &&
                out.Write(0.5F) && out.Write(std::int32_t{-1}));
    // -2 as int16 is FE FF, true takes one byte of value 1, and 0.5F is 00 00 00 3F.
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 0xFE, 0xFF, 1, 0, 0, 0, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF}));

    auto in = BinaryStreamBuf::ForReading(bytes);
    std::uint32_t u = 0;
    std::int16_t s = 0;
    bool b = false;
    float f = 0;
    std::int32_t i = 0;
    ASSERT_TRUE(in.Read(u) && in.Read(s) && in.Read(b) && in.Read(f) && in.Read(i));
    EXPECT_EQ(u, 0x04030201U);
    EXPECT_EQ(s, -2);
    EXPECT_TRUE(b);
    EXPECT_EQ(f, 0.5F);
    EXPECT_EQ(i, -1);
}

TEST(BinaryStreamBufTest, ReadPastTheEndFailsAndLeavesEverythingAsItWas) {
    const Bytes bytes{1, 2, 3, 4, 5};
    auto in = BinaryStreamBuf::ForReading(bytes);
    // From position 2 only 3 of the 5 bytes remain, one short of a uint32.
    ASSERT_TRUE(in.Seek(2));
    std::uint32_t value = 99;
    EXPECT_FALSE(in.Read(value));
    EXPECT_EQ(value, 99U);
    EXPECT_EQ(in.Position(), 2U);
    // Seeking to the size (5) is allowed and only makes later reads fail; one past the size is
    // refused.
    EXPECT_FALSE(in.Seek(6));
    EXPECT_TRUE(in.Seek(5));
    std::uint8_t byte = 0;
    EXPECT_FALSE(in.Read(byte));
}

TEST(BinaryStreamBufTest, WritesFailOnAReadOnlyStreamOrWhenFull) {
    const Bytes readOnly(8);
    auto in = BinaryStreamBuf::ForReading(readOnly);
    EXPECT_FALSE(in.Write(std::uint8_t{1}));
    EXPECT_FALSE(in.WriteNarrowText(""));

    Bytes bytes(6);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    // Narrow text is a 4-byte count followed by the bytes, so "abc" needs 7 bytes and 6 are
    // available.
    EXPECT_FALSE(out.WriteNarrowText("abc"));
    EXPECT_EQ(out.Position(), 0U);
    EXPECT_FALSE(out.Write(std::uint64_t{1}));
    // The failed writes must not leave partial bytes behind.
    EXPECT_EQ(bytes, Bytes(6));
}

TEST(BinaryStreamBufTest, TextCountPastTheEndFailsWithoutMoving) {
    // The count says 4, but only 3 bytes follow it.
    const Bytes narrow = Testing::Cat({Testing::Le32(4), Testing::Raw("abc")});
    auto in = BinaryStreamBuf::ForReading(narrow);
    std::string text = "kept";
    EXPECT_FALSE(in.ReadNarrowText(text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(in.Position(), 0U);

    // The largest possible count must also fail without reading and without changing the output.
    const Bytes wide = Testing::Cat({Testing::Le32(0xFFFFFFFF), Testing::Raw("ab")});
    auto wideIn = BinaryStreamBuf::ForReading(wide);
    std::u16string wideText = u"kept";
    EXPECT_FALSE(wideIn.ReadWideText(wideText));
    EXPECT_EQ(wideText, u"kept");
}

TEST(BinaryStreamBufTest, OddWideCountKeepsWholeUnitsAndConsumesEveryByte) {
    // A byte count of 3 holds one whole UTF-16 unit (0x41 0x00, 'A'); the odd 0x42 is dropped but
    // still consumed, so the position is 4 + 3 = 7 and 0x7F stays unread.
    const Bytes bytes = Testing::Cat({Testing::Le32(3), {0x41, 0x00, 0x42}, {0x7F}});
    auto in = BinaryStreamBuf::ForReading(bytes);
    std::u16string text;
    ASSERT_TRUE(in.ReadWideText(text));
    EXPECT_EQ(text, u"A");
    EXPECT_EQ(in.Position(), 7U);
}

TEST(BinaryStreamBufTest, NulTextStopsAtNulOrAtTheEnd) {
    // Text appends a NUL, so the buffer holds "ab", NUL, "cd". The first read stops after the NUL
    // at 3; the second read ends at the buffer end, with no NUL.
    const Bytes ended = Testing::Cat({Testing::Text("ab"), Testing::Raw("cd")});
    auto in = BinaryStreamBuf::ForReading(ended);
    std::string text;
    ASSERT_TRUE(in.ReadNulText(text));
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(in.Position(), 3U);
    ASSERT_TRUE(in.ReadNulText(text));
    EXPECT_EQ(text, "cd");
    EXPECT_EQ(in.Position(), ended.size());
}

TEST(BinaryStreamBufTest, TextFieldIsCutAndZeroFilled) {
    Bytes bytes(6, 0xAA);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    // A 4-byte field holds at most 3 characters and a NUL. Bytes past the field keep their 0xAA.
    ASSERT_TRUE(out.WriteTextField(4, "abcdef"));
    EXPECT_EQ(bytes, (Bytes{'a', 'b', 'c', 0, 0xAA, 0xAA}));
    ASSERT_TRUE(out.Seek(0) && out.WriteTextField(4, "x"));
    EXPECT_EQ(bytes, (Bytes{'x', 0, 0, 0, 0xAA, 0xAA}));
    // After the second field the position is 4, and only 2 bytes of the 6 remain.
    EXPECT_FALSE(out.WriteTextField(4, "x")); // two bytes left

    auto in = BinaryStreamBuf::ForReading(bytes);
    std::string text;
    ASSERT_TRUE(in.ReadTextField(4, text));
    EXPECT_EQ(text, "x");
    // After one 4-byte field is read, only 2 bytes remain.
    EXPECT_FALSE(in.ReadTextField(4, text));
}

} // namespace
} // namespace Vantrel::Pelto
