/*
 * Pins the byte layout of the variable-length records and the rules their decoders keep. Fixed
 * examples compare Serialize() output with bytes built by the WireBytes helpers. A small subclass
 * counts WriteFields calls to show that the encoding is reused until a setter changes a value. A
 * parameterized suite makes one filled record per factory entry and checks its length, the round
 * trip, truncation, trailing bytes and null input. Count tests feed length fields that claim more
 * bytes than are present.
 */
#include "wire/SerializedRecords.h"
#include "wire/CmdDataFactory.h"

#include "tests/wire/WireBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace Vantrel::Pelto {
namespace {

using Testing::Bytes;
using Testing::Cat;
using Testing::Le32;
using Testing::Le64;
using Testing::Raw;

// A different byte in each position, so a misplaced or byte-swapped handle field shows up in the
// comparison.
constexpr std::uint64_t Hwnd = 0x8877665544332211;

// Copies the record's current encoding into a vector; a null result from Serialize() gives an
// empty vector, so a failed encode fails the comparison instead of reading through null.
Bytes Encoding(SerializeCmdData& record) {
    const std::uint8_t* bytes = record.Serialize();
    return bytes == nullptr ? Bytes{} : Bytes(bytes, bytes + record.SerializedSize());
}

TEST(SerializedEncodingTest, WinMsgIs28BytesWithMessageAtEightAndParamsAfter) {
    WinMsgCmdData record;
    record.SetHwnd(Hwnd);
    record.SetMessage(513);
    record.SetWParam(1);
    // lParam packs 50 in the low half and 100 in the high half, giving 0x00640032; it encodes as
    // 32 00 64 00 followed by four zero bytes because lParam takes eight bytes, like wParam, for a
    // total of 8 + 4 + 8 + 8 = 28.
    record.SetLParam((100U << 16) | 50U);
    const Bytes expected =
        Cat({Le64(Hwnd), {0x01, 0x02, 0x00, 0x00}, Le64(1), {0x32, 0x00, 0x64, 0x00}, Le32(0)});
    EXPECT_EQ(Encoding(record), expected);
    EXPECT_EQ(record.SerializedSize(), 28U);
}

TEST(SerializedEncodingTest, SetCookieWithEmptyTextsIsSixteenZeroBytes) {
    SetCookieCmdData record;
    // Each of the four texts costs a four-byte length prefix even when empty, so an untouched
    // record is 4 × 4 zero bytes.
    EXPECT_EQ(Encoding(record), Bytes(16));
}

TEST(SerializedEncodingTest, ImeRangeWithoutBoundsIs24BytesWithAnEightByteZeroCount) {
    ImeCompositionRangeChangedCallbackData record;
    record.SetHwnd(Hwnd);
    record.SetSelectedRange({2, 5});
    // Handle 8 bytes, range start and end 4 bytes each, then an eight-byte bounds count of 0; each
    // bound added later costs 16 more bytes.
    EXPECT_EQ(Encoding(record), Cat({Le64(Hwnd), Le32(2), Le32(5), Le64(0)}));
}

TEST(SerializedEncodingTest, ImeCommitOfOneHangulSyllableTravelsAsTwoBytes) {
    ImeCommitTextCmdData record;
    record.SetHwnd(Hwnd);
    record.SetText(u"\uAC00");
    record.SetReplacementRange({-1, -1});
    record.SetRelativeCursorPos(1);
    const Bytes bytes = Encoding(record);
    // The text length counts bytes, not code units: one UTF-16 unit gives 2, then the unit
    // little-endian (00 AC); the -1 range bounds go out as the two's-complement pattern
    // 0xFFFFFFFF.
    EXPECT_EQ(bytes, Cat({Le64(Hwnd), Le32(2), {0x00, 0xAC}, Le32(0xFFFFFFFF), Le32(0xFFFFFFFF), Le32(1)}));

    ImeCommitTextCmdData decoded;
    ASSERT_TRUE(decoded.Deserialize(bytes.data(), bytes.size()));
    EXPECT_EQ(decoded.Text(), u"\uAC00");
    EXPECT_EQ(decoded.Hwnd(), Hwnd);
    EXPECT_EQ(decoded.ReplacementRange(), (Range{-1, -1}));
}

TEST(SerializedEncodingTest, LoadErrorWithThreeAndOneByteTextsIs24Bytes) {
    OnLoadErrorEventData record;
    record.SetHwnd(Hwnd);
    record.SetErrorCode(-105);
    record.SetErrorText("abc");
    record.SetFailedUrl("u");
    // Error code -105 is written as its 32-bit two's-complement pattern; each narrow text is a
    // four-byte length and then its bytes with no terminator: 8 + 4 + 4 + 3 + 4 + 1 = 24.
    EXPECT_EQ(Encoding(record), Cat({Le64(Hwnd), Le32(static_cast<std::uint32_t>(-105)), Le32(3), Raw("abc"),
                                     Le32(1), Raw("u")}));
}

TEST(SerializedEncodingTest, ImeSetCompositionUnderlinesAre20BytesEach) {
    ImeSetCompositionCmdData record;
    record.SetHwnd(Hwnd);
    record.SetText(u"ab");
    record.SetUnderlines({{{0, 1}, 0xFF000000, 0x00FFFFFF, 1}, {{1, 2}, 2, 3, 0}});
    record.SetReplacementRange({4, 5});
    record.SetSelectionRange({6, 7});
    // Each underline is five 32-bit fields: range start and end, then its three remaining members
    // in the order given; the 32 fixed bytes are handle 8, text length 4, underline count 4 and
    // the two ranges 16.
    const Bytes expected = Cat({Le64(Hwnd),
                                Le32(4),
                                {'a', 0, 'b', 0},
                                Le32(2),
                                Le32(0),
                                Le32(1),
                                Le32(0xFF000000),
                                Le32(0x00FFFFFF),
                                Le32(1),
                                Le32(1),
                                Le32(2),
                                Le32(2),
                                Le32(3),
                                Le32(0),
                                Le32(4),
                                Le32(5),
                                Le32(6),
                                Le32(7)});
    EXPECT_EQ(Encoding(record), expected);
    EXPECT_EQ(expected.size(), 4U + 20 * 2 + 32);
}

TEST(SerializedEncodingTest, NewRecordsHaveAllOnesHandleAndAreDirty) {
    WinMsgCmdData record;
    // A new record starts dirty, so its first Serialize() encodes it; every field other than the
    // handle encodes as zero.
    EXPECT_EQ(record.Hwnd(), NoWindowHandle);
    EXPECT_TRUE(record.IsDirty());
    EXPECT_EQ(Encoding(record), Cat({Le64(NoWindowHandle), Le32(0), Le64(0), Le64(0)}));
}

// Counts encodings, to show when Serialize() reuses its buffer.
class CountingRecord final : public SerializeCmdData {
public:
    // Mutable so the const WriteFields can increment it; each increment marks one real encode.
    mutable int writes = 0;
    std::uint32_t Value() const { return value; }
    // Assign leaves the record clean when the value is unchanged and marks it dirty otherwise, as
    // the cache test checks.
    void SetValue(std::uint32_t v) { Assign(value, v); }

private:
    // Four bytes, matching the single uint32 that WriteFields writes.
    std::size_t EncodedLength() const override { return 4; }
    bool WriteFields(BinaryStreamBuf& out) const override {
        ++writes;
        return out.Write(value);
    }
    bool ReadFields(BinaryStreamBuf& in) override { return in.Read(value); }

    std::uint32_t value = 0;
};

TEST(SerializeCacheTest, SerializeTwiceReusesTheEncodingAndASetterChangeReencodes) {
    CountingRecord record;
    // The first call encodes; a second call on a clean record returns the same buffer pointer
    // without calling WriteFields again.
    const std::uint8_t* first = record.Serialize();
    EXPECT_EQ(record.Serialize(), first);
    EXPECT_EQ(record.writes, 1);

    record.SetValue(0); // same value: still clean
    EXPECT_FALSE(record.IsDirty());
    // Serialize on a clean record must not encode again, so the count stays at 1.
    record.Serialize();
    EXPECT_EQ(record.writes, 1);

    // A real change marks the record dirty; the next Serialize encodes once more and yields the
    // new value.
    record.SetValue(7);
    EXPECT_TRUE(record.IsDirty());
    EXPECT_EQ(Encoding(record), Le32(7));
    EXPECT_EQ(record.writes, 2);
}

TEST(SerializeCacheTest, RealRecordReencodesAfterASetterAndAfterDeserialize) {
    WinMsgCmdData record;
    record.SetMessage(256);
    const Bytes before = Encoding(record);
    record.SetMessage(256);
    EXPECT_FALSE(record.IsDirty());
    record.SetMessage(257);
    EXPECT_NE(Encoding(record), before);

    // Decoding replaces the fields and marks the record dirty, so the next Serialize rebuilds the
    // buffer from the decoded 256 instead of returning the 257 encoding.
    ASSERT_TRUE(record.Deserialize(before.data(), before.size()));
    EXPECT_TRUE(record.IsDirty());
    EXPECT_EQ(Encoding(record), before);
}

// A populated instance of every serialized record, made through the factory.
struct SerializedCase {
    std::string name;
    CmdDataTable table;
    // Together with the table, the code is the factory key that Make() uses.
    BrowserCmdCode code;
    std::function<void(SerializeCmdData&)> fill;
    // Expected encoded length, written as variable text bytes plus the record's fixed bytes, for
    // example OnLoadError: 21 + 18 for its two texts and 20 fixed.
    std::size_t size;
};

// Adapts a lambda over the concrete record to the base-class signature the table stores; the
// reference dynamic_cast throws std::bad_cast if the factory builds another type, which fails the
// test instead of writing through the wrong type.
template <typename R> std::function<void(SerializeCmdData&)> Filler(std::function<void(R&)> fill) {
    return [fill](SerializeCmdData& record) { fill(dynamic_cast<R&>(record)); };
}

std::vector<SerializedCase> SerializedCases() {
    return {
        {"WinMsg", CmdDataTable::Command, BrowserCmdCode::WinMsg, Filler<WinMsgCmdData>([](auto& r) {
             r.SetHwnd(Hwnd);
             r.SetMessage(522);
             r.SetWParam(0x00780000);
             r.SetLParam(0x00100020);
         }),
         28},
        {"ImeCommitText", CmdDataTable::Command, BrowserCmdCode::ImeCommitText,
         Filler<ImeCommitTextCmdData>([](auto& r) {
             r.SetHwnd(Hwnd);
             // A non-BMP character plus 'x' is three UTF-16 units, hence 6 text bytes.
             r.SetText(u"\U0001F600x");
             r.SetReplacementRange({1, 2});
             r.SetRelativeCursorPos(-1);
         }),
         6 + 24},
        {"ImeSetComposition", CmdDataTable::Command, BrowserCmdCode::ImeSetComposition,
         Filler<ImeSetCompositionCmdData>([](auto& r) {
             r.SetHwnd(Hwnd);
             r.SetText(u"abc");
             r.SetUnderlines({{{0, 3}, 1, 2, 3}});
             r.SetReplacementRange({0, 1});
             r.SetSelectionRange({3, 3});
         }),
         6 + 20 + 32},
        {"ImeCancelComposition", CmdDataTable::Command, BrowserCmdCode::ImeCancelComposition,
         Filler<ImeCancelCompositionCmdData>([](auto& r) { r.SetHwnd(Hwnd); }), 8},
        {"ImeFinishComposition", CmdDataTable::Command, BrowserCmdCode::ImeFinishComposition,
         Filler<ImeFinishCompositionCmdData>([](auto& r) {
             r.SetHwnd(Hwnd);
             // The flag takes one byte, so this record is handle 8 + 1 = 9.
             r.SetKeepSelection(true);
         }),
         9},
        {"SetCookie", CmdDataTable::Command, BrowserCmdCode::SetCookie, Filler<SetCookieCmdData>([](auto& r) {
             r.SetUrl("https://c.test/");
             r.SetName("n");
             r.SetValue("v1");
             r.SetPath("/");
         }),
         15 + 1 + 2 + 1 + 16},
        {"DeleteCookies", CmdDataTable::Command, BrowserCmdCode::DeleteCookies,
         Filler<DeleteCookiesCmdData>([](auto& r) {
             r.SetUrl("https://c.test/");
             r.SetName("n");
         }),
         15 + 1 + 8},
        {"ImeCompositionRangeChanged", CmdDataTable::Event, BrowserCmdCode::OnImeCompositionRangeChanged,
         Filler<ImeCompositionRangeChangedCallbackData>([](auto& r) {
             r.SetHwnd(Hwnd);
             r.SetSelectedRange({0, 2});
             // Two bounds of 16 bytes each, on top of the 24-byte base seen in the empty-bounds
             // test.
             r.SetCharacterBounds({{1, 2, 3, 4}, {5, 6, 7, 8}});
         }),
         2 * 16 + 24},
        {"OnLoadError", CmdDataTable::Event, BrowserCmdCode::OnLoadError,
         Filler<OnLoadErrorEventData>([](auto& r) {
             r.SetHwnd(Hwnd);
             r.SetErrorCode(-105);
             r.SetErrorText("ERR_NAME_NOT_RESOLVED");
             r.SetFailedUrl("https://x.invalid/");
         }),
         21 + 18 + 20},
        {"OnJSDialog", CmdDataTable::Event, BrowserCmdCode::OnJSDialog,
         Filler<OnJSDialogEventData>([](auto& r) {
             r.SetHwnd(Hwnd);
             r.SetDialogType(1);
             r.SetMessage("sure?");
             r.SetCallbackId(77);
         }),
         5 + 24},
    };
}

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const SerializedCase& c, std::ostream* os) {
    *os << c.name;
}

class SerializedRecordTest : public testing::TestWithParam<SerializedCase> {
protected:
    // Registers the factories before each test, so Make() can find every table and code pair.
    void SetUp() override { RegisterCmdDataFactories(); }

    std::shared_ptr<SerializeCmdData> Make() const {
        // Builds the record type registered for this case's table and code, with none of the
        // case's values set.
        return CmdDataFactory::Instance().Create(GetParam().table, GetParam().code);
    }

    Bytes Filled() const {
        auto record = Make();
        GetParam().fill(*record);
        return Encoding(*record);
    }
};

TEST_P(SerializedRecordTest, HasItsEncodedLengthAndRoundTrips) {
    const Bytes bytes = Filled();
    EXPECT_EQ(bytes.size(), GetParam().size);

    auto decoded = Make();
    // Decoding into a second record and encoding it again must give back the same bytes, so every
    // field has to be both written and read.
    ASSERT_TRUE(decoded->Deserialize(bytes.data(), bytes.size()));
    EXPECT_EQ(Encoding(*decoded), bytes);
}

TEST_P(SerializedRecordTest, EveryTruncationFailsAndLeavesTheRecordUnchanged) {
    const Bytes bytes = Filled();
    auto target = Make();
    const Bytes before = Encoding(*target);
    // Every prefix, from 0 bytes up to one byte short of the full encoding, must be rejected.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        // A copy on the heap, so a read one byte too far is caught by the address sanitizer.
        const auto exact = std::make_unique<std::uint8_t[]>(size);
        std::copy(prefix.begin(), prefix.end(), exact.get());
        ASSERT_FALSE(target->Deserialize(exact.get(), size)) << size << " bytes";
    }
    // A failed decode must not apply part of its fields: after all those failures the record still
    // encodes as it did at the start.
    EXPECT_EQ(Encoding(*target), before);
}

TEST_P(SerializedRecordTest, TrailingBytesAreIgnored) {
    Bytes bytes = Filled();
    const std::size_t size = bytes.size();
    // Five 0xEE bytes past the record's end must stay unread; encoding again gives only the
    // original bytes.
    bytes.resize(size + 5, 0xEE);
    auto decoded = Make();
    ASSERT_TRUE(decoded->Deserialize(bytes.data(), bytes.size()));
    EXPECT_EQ(Encoding(*decoded), Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)));
}

TEST_P(SerializedRecordTest, NullBytesLeaveTheRecordUnchanged) {
    auto record = Make();
    GetParam().fill(*record);
    const Bytes before = Encoding(*record);
    // With a null pointer the call fails even though the size claims 100 bytes, and the record
    // stays clean with its cached encoding unchanged.
    EXPECT_FALSE(record->Deserialize(nullptr, 100));
    EXPECT_FALSE(record->IsDirty());
    EXPECT_EQ(Encoding(*record), before);
}

// Each instantiation is named after its case, so names must stay unique and use only identifier
// characters.
INSTANTIATE_TEST_SUITE_P(SerializedRecords, SerializedRecordTest, testing::ValuesIn(SerializedCases()),
                         [](const auto& param) { return param.param.name; });

// Counts that claim far more than is present must fail before any allocation for them.
TEST(SerializedCountTest, HugeCountsFail) {
    // DeleteCookies texts: a first length of 0xFFFFFFFF over 3 bytes, and a valid "a" followed by
    // a second length of 0x7FFFFFFF with nothing after it.
    const std::vector<std::pair<std::string, Bytes>> texts{
        {"narrow", Cat({Le32(0xFFFFFFFF), Raw("abc")})},
        {"narrow second", Cat({Le32(1), Raw("a"), Le32(0x7FFFFFFF)})},
    };
    for (const auto& [name, bytes] : texts) {
        DeleteCookiesCmdData record;
        EXPECT_FALSE(record.Deserialize(bytes.data(), bytes.size())) << name;
    }

    // An ImeCommitText byte count of 0xFFFFFFFE with only 24 bytes after it.
    const Bytes wide = Cat({Le64(Hwnd), Le32(0xFFFFFFFE), Bytes(24)});
    EXPECT_FALSE(ImeCommitTextCmdData{}.Deserialize(wide.data(), wide.size()));

    // Empty text, then an underline count of 0xFFFFFFFF; the 36 bytes are exactly one 20-byte
    // underline plus the two ranges, so only the count is wrong.
    const Bytes underlines = Cat({Le64(Hwnd), Le32(0), Le32(0xFFFFFFFF), Bytes(36)});
    EXPECT_FALSE(ImeSetCompositionCmdData{}.Deserialize(underlines.data(), underlines.size()));

    // 2^32 + 1 would read as 1 if cut to 32 bits, and one 16-byte bound fits in the 32 bytes
    // present, so the decoder must keep the full 64-bit count; ~0 is the largest count; 3 needs 48
    // bytes where only 32 are present.
    for (const std::uint64_t count : {std::uint64_t{1} << 32 | 1, ~std::uint64_t{0}, std::uint64_t{3}}) {
        const Bytes bounds = Cat({Le64(Hwnd), Le32(0), Le32(0), Le64(count), Bytes(32)});
        EXPECT_FALSE(ImeCompositionRangeChangedCallbackData{}.Deserialize(bounds.data(), bounds.size()))
            << count;
    }
}

TEST(SerializedCountTest, OddWideCountKeepsWholeUnits) {
    // Byte count 3 over 'a', 0, 'b': the decoder uses up all three bytes but keeps only the one
    // whole UTF-16 unit, then reads the range and cursor that follow them.
    const Bytes bytes = Cat({Le64(Hwnd), Le32(3), {'a', 0, 'b'}, Le32(1), Le32(2), Le32(3)});
    ImeCommitTextCmdData record;
    ASSERT_TRUE(record.Deserialize(bytes.data(), bytes.size()));
    EXPECT_EQ(record.Text(), u"a");
    EXPECT_EQ(record.ReplacementRange(), (Range{1, 2}));
    EXPECT_EQ(record.RelativeCursorPos(), 3);
}

} // namespace
} // namespace Vantrel::Pelto
