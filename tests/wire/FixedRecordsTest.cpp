/*
 * Table-driven tests of fixed-layout command and event records. Case wraps each record with its
 * expected encoded size, the field bytes it expects at each offset and the shortest payload that
 * must still decode. Case also captures the record's Encode output and two type-erased decoders,
 * so records of different types fit in one FixedCase vector. FixedRecordTest runs three checks on
 * every case: exact offsets with all other bytes zero, a decode back to the record, and failure
 * for every payload shorter than the minimum. Separate tests cover text cutting, NUL handling,
 * flag bytes and the two forms of PreloadBrowserDone.
 */
#include "wire/FixedCmdData.h"
#include "wire/FixedEventData.h"
#include "wire/WireMessage.h"

#include "tests/wire/WireBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Vantrel::Pelto {
namespace {

using Testing::Bytes;
using Testing::Le32;
using Testing::Le64;
using Testing::Le8;
using Testing::Text;

// Values whose bytes all differ, so a field at a wrong offset shows.
constexpr std::uint64_t Hwnd = 0x8877665544332211;
// Texture encodes to TextureBytes, which is 4 + 4 + 8 + 8 + 4 bytes followed by four zero bytes:
// 32 in all.
const SharedTextureInfo Texture{640, 480, 0x1122334455667788, 0x0102030405060708, 21};
const Bytes TextureBytes = Testing::Cat(
    {Le32(640), Le32(480), Le64(0x1122334455667788), Le64(0x0102030405060708), Le32(21), Le32(0)});

// The bytes a record must hold starting at `offset`. Bytes that no FieldAt covers must be zero.
struct FieldAt {
    std::size_t offset;
    Bytes bytes;
};

// One record: its encoding must be `size` bytes with `fields` at their offsets and every other byte zero,
// must decode back to the record, and must fail to decode from fewer than `minimum` bytes.
struct FixedCase {
    std::string name;
    Bytes encoded;
    std::size_t size;
    std::vector<FieldAt> fields;
    std::size_t minimum;
    // decodes only reports whether Decode succeeds and is used for the truncated payloads;
    // decodesBack also compares the result with the record.
    std::function<bool(Payload)> decodes;
    std::function<bool(Payload)> decodesBack;
};

template <typename R>
FixedCase Case(std::string name, const R& record, std::size_t size, std::vector<FieldAt> fields,
               std::size_t minimum) {
    auto decodes = [](Payload payload) { return R::Decode(payload).has_value(); };
    // The record is captured by value, so the lambda stays valid after Case returns.
    auto decodesBack = [record](Payload payload) {
        const auto decoded = R::Decode(payload);
        return decoded && *decoded == record;
    };
    // Encode runs once here, and all three tests check these same bytes.
    return {std::move(name), record.Encode(), size, std::move(fields), minimum, decodes, decodesBack};
}

std::vector<FixedCase> CommandCases() {
    return {
        Case("CreateBrowser",
             CreateBrowserCmdData{.requestId = -7,
                                  .adapter = {0x10DE, 0x2204, 0x87654321, 0xA1},
                                  .width = 1280,
                                  .height = 720,
                                  .url = "https://a.test/"},
             64,
             {{0, Le32(static_cast<std::uint32_t>(-7))},
              {8, Le64(0x10DE)},
              {16, Le64(0x2204)},
              {24, Le64(0x87654321)},
              {32, Le64(0xA1)},
              {40, Le32(1280)},
              {44, Le32(720)},
              {48, Text("https://a.test/")}},
             48),
        Case("StopBrowser", StopBrowserCmdData{.hwnd = Hwnd}, 8, {{0, Le64(Hwnd)}}, 8),
        Case("ExecuteJavaScript", ExecuteJavaScriptCmdData{.hwnd = Hwnd, .requestId = 42, .script = "1+1"},
             16, {{0, Le64(Hwnd)}, {8, Le32(42)}, {12, Text("1+1")}}, 12),
        Case("ResizeBrowser", ResizeBrowserCmdData{.width = 800, .height = 600, .hwnd = Hwnd}, 16,
             {{0, Le32(800)}, {4, Le32(600)}, {8, Le64(Hwnd)}}, 16),
        Case("LoadUrl", LoadUrlCmdData{.hwnd = Hwnd, .url = "about:blank"}, 20,
             {{0, Le64(Hwnd)}, {8, Text("about:blank")}}, 8),
        Case("SetAudioMute", SetAudioMuteCmdData{.hwnd = Hwnd, .mute = true}, 9,
             {{0, Le64(Hwnd)}, {8, Le8(1)}}, 9),
        Case("SetAuthenticationToken", SetAuthenticationTokenCmdData{.token = "t0k"}, 12, {{8, Text("t0k")}},
             8),
        Case("SetJSDialogConfirm", SetJSDialogConfirmCmdData{.hwnd = Hwnd, .callbackId = -3, .accept = true},
             17, {{0, Le64(Hwnd)}, {8, Le64(static_cast<std::uint64_t>(-3))}, {16, Le8(1)}}, 17),
        Case("SetVolumeLevel", SetVolumeLevelCmdData{.volume = 0.5F}, 4, {{0, Le32(0x3F000000)}}, 4),
        Case("ReloadBrowser", ReloadBrowserCmdData{.hwnd = Hwnd, .ignoreCache = true}, 9,
             {{0, Le64(Hwnd)}, {8, Le8(1)}}, 9),
    };
}

// Every event except the finished PreloadBrowserDone encodes to FixedEventSize bytes. A trailing
// text field sets the minimum to its offset plus TextFieldSize. JSObjectCallback's second text
// sits at 2056, which is 8 + 2048 right after the first field, so it needs the whole block.
std::vector<FixedCase> EventCases() {
    return {
        Case("OnBeforeClose", OnBeforeCloseEventData{.hwnd = Hwnd}, FixedEventSize, {{0, Le64(Hwnd)}}, 8),
        Case("OnBeforePopup",
             OnBeforePopupEventData{.hwnd = Hwnd,
                                    .targetDisposition = 3,
                                    .x = -5,
                                    .y = 6,
                                    .width = 300,
                                    .height = 200,
                                    .targetUrl = "u"},
             FixedEventSize,
             {{0, Le64(Hwnd)},
              {8, Le32(3)},
              {12, Le32(static_cast<std::uint32_t>(-5))},
              {16, Le32(6)},
              {20, Le32(300)},
              {24, Le32(200)},
              {28, Text("u")}},
             28 + TextFieldSize),
        Case("JSObjectCallback",
             JSObjectCallbackEventData{.hwnd = Hwnd, .firstText = "one", .secondText = "two"}, FixedEventSize,
             {{0, Le64(Hwnd)}, {8, Text("one")}, {2056, Text("two")}}, FixedEventSize),
        Case("OnAddressChange", OnAddressChangeEventData{.hwnd = Hwnd, .url = "https://b.test/"},
             FixedEventSize, {{0, Le64(Hwnd)}, {8, Text("https://b.test/")}}, 8 + TextFieldSize),
        Case("OnCursorChange", OnCursorChangeEventData{.hwnd = Hwnd, .cursor = 0x65}, FixedEventSize,
             {{0, Le64(Hwnd)}, {8, Le64(0x65)}}, 16),
        Case("OnAfterCreated",
             OnAfterCreatedEventData{.hwnd = Hwnd, .requestId = 9, .success = true, .textureInfo = Texture},
             FixedEventSize, {{0, Le64(Hwnd)}, {8, Le32(9)}, {12, Le8(1)}, {16, TextureBytes}}, 48),
        Case("ExecuteJavaScriptResult",
             ExecuteJavaScriptResultEventData{.hwnd = Hwnd, .requestId = 4, .success = true, .result = "2"},
             FixedEventSize, {{0, Le64(Hwnd)}, {8, Le32(4)}, {12, Le8(1)}, {13, Text("2")}},
             13 + TextFieldSize),
        Case("ResizeBrowserResult",
             ResizeBrowserResultEventData{.hwnd = Hwnd, .success = true, .textureInfo = Texture},
             FixedEventSize, {{0, Le64(Hwnd)}, {8, Le8(1)}, {16, TextureBytes}}, 48),
        Case("OnLoadEnd", OnLoadEndEventData{.hwnd = Hwnd}, FixedEventSize, {{0, Le64(Hwnd)}}, 8),
        Case("PreloadBrowserDoneRefused", PreloadBrowserDoneEventData{.refused = true}, FixedEventSize, {},
             0),
        Case("PreloadBrowserDoneFinished", PreloadBrowserDoneEventData{.refused = false}, 0, {}, 0),
        Case("OnModalDialog", OnModalDialogEventData{.hwnd = Hwnd, .dialogHwnd = 0xABCD}, FixedEventSize,
             {{0, Le64(Hwnd)}, {8, Le64(0xABCD)}}, 16),
    };
}

// Keeps test names and failure output short.
void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << c.name;
}

// Parameterised over FixedCase, so each record runs every TEST_P below.
class FixedRecordTest : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedRecordTest, EncodesAtItsOffsetsWithEveryOtherByteZero) {
    const FixedCase& c = GetParam();
    // The size is checked first, so the offsets indexed below lie inside `encoded`.
    ASSERT_EQ(c.encoded.size(), c.size);
    // Marks the bytes claimed by some field; every byte left unmarked must be zero, which catches
    // stray writes and unset padding.
    std::vector<bool> covered(c.size, false);
    for (const FieldAt& field : c.fields) {
        // Stops a field that reaches past the encoding before the iterator arithmetic uses it.
        ASSERT_LE(field.offset + field.bytes.size(), c.size);
        const Bytes actual(c.encoded.begin() + static_cast<std::ptrdiff_t>(field.offset),
                           c.encoded.begin() +
                               static_cast<std::ptrdiff_t>(field.offset + field.bytes.size()));
        EXPECT_EQ(actual, field.bytes) << "field at +" << field.offset;
        std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(field.offset), field.bytes.size(), true);
    }
    for (std::size_t i = 0; i < c.size; ++i) {
        if (!covered[i]) {
            ASSERT_EQ(c.encoded[i], 0) << "byte +" << i;
        }
    }
}

TEST_P(FixedRecordTest, DecodesBackToTheRecord) {
    EXPECT_TRUE(GetParam().decodesBack(GetParam().encoded));
}

TEST_P(FixedRecordTest, PayloadShorterThanItsFieldsFails) {
    const FixedCase& c = GetParam();
    // Every prefix length from 0 to minimum - 1 must fail, and the prefix of exactly minimum bytes
    // must succeed. For StopBrowser, lengths 0 to 7 fail and 8 decodes.
    for (std::size_t size = 0; size < c.minimum; ++size) {
        ASSERT_FALSE(c.decodes(Payload(c.encoded).first(size))) << size << " bytes";
    }
    EXPECT_TRUE(c.decodes(Payload(c.encoded).first(c.minimum)));
}

// The case name becomes the test name suffix, so names must be unique within a suite.
std::string CaseName(const testing::TestParamInfo<FixedCase>& info) {
    return info.param.name;
}

// Commands and events get separate instantiation prefixes, so a command and an event could even
// share a case name.
INSTANTIATE_TEST_SUITE_P(FixedCommands, FixedRecordTest, testing::ValuesIn(CommandCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(FixedEvents, FixedRecordTest, testing::ValuesIn(EventCases()), CaseName);

// Text after the fixed part ends at the first NUL, or at the payload end when there is none; a
// payload with only the window handle gives an empty URL.
TEST(FixedCommandTextTest, EndsAtTheFirstNulOrAtThePayloadEnd) {
    const Bytes withNul = Testing::Cat({Le64(Hwnd), Text("ab"), Text("cd")});
    EXPECT_EQ(LoadUrlCmdData::Decode(withNul)->url, "ab");

    const Bytes withoutNul = Testing::Cat({Le64(Hwnd), Testing::Raw("abc")});
    EXPECT_EQ(LoadUrlCmdData::Decode(withoutNul)->url, "abc");

    const Bytes noTextBytes = Le64(Hwnd);
    EXPECT_EQ(LoadUrlCmdData::Decode(noTextBytes)->url, "");
}

// Lengths around the limit: 2046 is kept whole, 2047 just fits before the NUL, and 2048 and 5000
// are cut to 2047. For 5000, kept is 2047, so byte 8 + 2046 is 'x' and byte 2055 is the NUL.
TEST(FixedEventTextTest, LongTextIsCutTo2047BytesAndANul) {
    for (const std::size_t length :
         {std::size_t{2046}, std::size_t{2047}, std::size_t{2048}, std::size_t{5000}}) {
        const std::string text(length, 'x');
        const Bytes bytes = OnAddressChangeEventData{.hwnd = Hwnd, .url = text}.Encode();
        const std::size_t kept = std::min(length, TextFieldSize - 1);
        EXPECT_EQ(bytes[8 + kept - 1], 'x') << length;
        EXPECT_EQ(bytes[8 + kept], 0) << length;
        EXPECT_EQ(OnAddressChangeEventData::Decode(bytes)->url, text.substr(0, kept)) << length;
    }
}

// 3000 bytes are cut to 2047 and a NUL inside the first field, so the second field at 2056 stays
// intact.
TEST(FixedEventTextTest, SecondTextDoesNotSpillIntoTheFirst) {
    const JSObjectCallbackEventData record{
        .hwnd = Hwnd, .firstText = std::string(3000, 'a'), .secondText = "b"};
    const auto decoded = JSObjectCallbackEventData::Decode(record.Encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->firstText, std::string(2047, 'a'));
    EXPECT_EQ(decoded->secondText, "b");
}

// Finished and refused differ only in payload length: none for finished, and FixedEventSize zero
// bytes for refused. The header's last field follows that length, and Decode reads refused from
// the length, not the content.
TEST(PreloadBrowserDoneTest, EmptyMeansFinishedAndZeroBlockMeansRefused) {
    const auto finished = MakeFixedMessage(PreloadBrowserDoneEventData{.refused = false});
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->header, (IPCCmdDataHeader{FixedRecordType, 29, 0}));
    EXPECT_TRUE(finished->payload.empty());
    EXPECT_FALSE(PreloadBrowserDoneEventData::Decode({})->refused);

    const auto refused = MakeFixedMessage(PreloadBrowserDoneEventData{.refused = true});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->header, (IPCCmdDataHeader{FixedRecordType, 29, FixedEventSize}));
    EXPECT_EQ(refused->payload, Bytes(FixedEventSize));
    EXPECT_TRUE(PreloadBrowserDoneEventData::Decode(refused->payload)->refused);
}

// 0x80 is not 1, yet it must still read as true. The same bytes serve both records, since each has
// the window handle at 0 and its flag at 8.
TEST(FixedFlagTest, AnyNonZeroByteIsTrue) {
    const Bytes bytes = Testing::Cat({Le64(Hwnd), Le8(0x80)});
    EXPECT_TRUE(SetAudioMuteCmdData::Decode(bytes)->mute);
    EXPECT_TRUE(ReloadBrowserCmdData::Decode(bytes)->ignoreCache);
}

} // namespace
} // namespace Vantrel::Pelto
