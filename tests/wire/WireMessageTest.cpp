/*
 * Checks the twelve-byte little-endian header codec and that each message builder puts the right
 * record type, code and payload size into the header, with the payload matching that size.
 */
#include "wire/WireMessage.h"
#include "wire/FixedCmdData.h"
#include "wire/FixedEventData.h"
#include "wire/SerializedRecords.h"

#include "tests/wire/WireBytes.h"

#include <gtest/gtest.h>

namespace Vantrel::Pelto {
namespace {

using Testing::Bytes;

TEST(HeaderTest, TwelveLittleEndianBytesAndBack) {
    const IPCCmdDataHeader header{SerializedRecordType, -2, 0x01020304};
    const auto bytes = EncodeHeader(header);
    // Three little-endian 32-bit fields: type 4, then the code -2 as FE FF FF FF, then the size
    // 0x01020304 in reversed byte order.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{4, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
    EXPECT_EQ(DecodeHeader(bytes), header);
    // Eleven bytes are one short of a header, so decoding gives nothing.
    EXPECT_FALSE(DecodeHeader(std::span(bytes).first(11)));
}

TEST(WireMessageTest, FixedEventCarriesTypeThreeAndItsFullSize) {
    const auto message = MakeFixedMessage(OnLoadEndEventData{.hwnd = 5});
    ASSERT_TRUE(message);
    // The header's size is FixedEventSize, and the payload is exactly that long.
    EXPECT_EQ(message->header, (IPCCmdDataHeader{FixedRecordType, 23, FixedEventSize}));
    EXPECT_EQ(message->payload.size(), FixedEventSize);
}

TEST(WireMessageTest, FixedCommandCarriesItsEncodedSize) {
    const auto message = MakeFixedMessage(LoadUrlCmdData{.hwnd = 5, .url = "abc"});
    ASSERT_TRUE(message);
    // For this command the header size is 12, the encoded length of a record with a
    // three-character URL.
    EXPECT_EQ(message->header, (IPCCmdDataHeader{FixedRecordType, 4, 12}));
}

TEST(WireMessageTest, SerializedRecordCarriesTypeFourAndItsEncoding) {
    OnJSDialogEventData record;
    record.SetHwnd(5);
    record.SetMessage("hi");
    const auto message = MakeSerializedMessage(record);
    ASSERT_TRUE(message);
    // 26 is "hi" (2 bytes) plus OnJSDialog's 24 fixed bytes; the payload is the record's own
    // Serialize() output.
    EXPECT_EQ(message->header, (IPCCmdDataHeader{SerializedRecordType, 30, 26}));
    EXPECT_EQ(message->payload, Bytes(record.Serialize(), record.Serialize() + 26));
}

} // namespace
} // namespace Vantrel::Pelto
