// Framing of the event stream on the host side, and decoding of every event into a value.
#include "sdk/EventReader.h"

#include "platform/Pipe.h"
#include "wire/FixedCmdData.h"
#include "wire/SerializedRecords.h"
#include "wire/WireMessage.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace Vantrel::Sdk {
namespace {

using namespace std::chrono_literals;

// Encodes the header and appends the payload, giving the bytes exactly as they travel on the event
// stream. `value()` throws `std::bad_optional_access` on an empty optional, so a message that
// failed to build fails the test instead of framing nothing.
std::vector<std::uint8_t> Frame(const std::optional<Pelto::WireMessage>& message) {
    const auto header = Pelto::EncodeHeader(message.value().header);
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), message->payload.begin(), message->payload.end());
    return bytes;
}

// Keeps header and payload unframed so `DecodeEvent` can be tested without a pipe. An empty
// optional throws here as in `Frame`.
RawEvent ToRawEvent(const std::optional<Pelto::WireMessage>& message) {
    return {message.value().header, message->payload};
}

class EventReaderTest : public ::testing::Test {
protected:
    // The reader takes the read end by move, so `ends.readEnd` is not used after this. The fixture
    // keeps the write end, so each test decides when bytes arrive and when the stream ends.
    void SetUp() override {
        ASSERT_FALSE(Platform::CreatePipe(ends));
        reader = EventReader(std::move(ends.readEnd));
    }

    // The whole span goes in one write call. Only the error is checked, not the byte count.
    void Write(std::span<const std::uint8_t> bytes) {
        const Platform::IoResult written = ends.writeEnd.Write(bytes.data(), bytes.size());
        ASSERT_FALSE(written.error);
    }

    Platform::PipeEnds ends;
    EventReader reader;
};

// The frame arrives in three pieces: bytes 0–4, then 5–111, then everything from 112 on. The
// reader must keep partial input between `Read` calls and hand out nothing until the whole frame
// is there. Reads of 0ms return at once.
TEST_F(EventReaderTest, CompletesAnEventCutAnywhere) {
    const auto frame =
        Frame(Pelto::MakeFixedMessage(Pelto::OnAddressChangeEventData{7, "https://example.test/"}));
    const std::span<const std::uint8_t> bytes(frame);
    Write(bytes.first(5)); // inside the header
    EXPECT_FALSE(reader.Read(0ms));
    Write(bytes.subspan(5, 107)); // header complete, payload begun
    EXPECT_FALSE(reader.Read(0ms));
    Write(bytes.subspan(112));
    const auto event = reader.Read(0ms);
    ASSERT_TRUE(event);
    // Framing the event again and comparing bytes checks that both header and payload survived the
    // reassembly.
    EXPECT_EQ(Frame(Pelto::WireMessage{event->header, event->data}), frame);
    // An event that is not complete yet is not a failure.
    EXPECT_FALSE(reader.Failure());
}

TEST_F(EventReaderTest, HandsOutEventsThatArrivedTogetherOneByOne) {
    Pelto::OnLoadErrorEventData loadError;
    loadError.SetHwnd(3);
    loadError.SetErrorText("abc");
    std::vector<std::uint8_t> stream = Frame(Pelto::MakeFixedMessage(Pelto::OnLoadEndEventData{1}));
    const auto preloadDone = Frame(Pelto::MakeFixedMessage(Pelto::PreloadBrowserDoneEventData{false}));
    const auto error = Frame(Pelto::MakeSerializedMessage(loadError));
    stream.insert(stream.end(), preloadDone.begin(), preloadDone.end());
    stream.insert(stream.end(), error.begin(), error.end());
    Write(stream);

    std::vector<Pelto::BrowserCmdCode> codes;
    // With a 0ms wait, `Read` returns empty once the buffered bytes run out. Three frames sent in
    // one write must come out as three events, in the order they were sent.
    while (const auto event = reader.Read(0ms)) {
        codes.push_back(static_cast<Pelto::BrowserCmdCode>(event->header.cmdCode));
    }
    EXPECT_EQ(codes, (std::vector{Pelto::BrowserCmdCode::OnLoadEnd, Pelto::BrowserCmdCode::PreloadBrowserDone,
                                  Pelto::BrowserCmdCode::OnLoadError}));
}

// Nothing is written, so the 20ms wait runs out. Running out of time is kept apart from failure.
TEST_F(EventReaderTest, TimesOutWithoutFailing) {
    EXPECT_FALSE(reader.Read(20ms));
    EXPECT_FALSE(reader.Failure());
}

TEST_F(EventReaderTest, DeliversWhatArrivedBeforeTheStreamEnded) {
    Write(Frame(Pelto::MakeFixedMessage(Pelto::OnLoadEndEventData{1})));
    ends.writeEnd.Close();
    // Closing the write end does not lose what was already buffered: the first read still yields
    // the event. Only the next read sees the end and records `broken_pipe`.
    EXPECT_TRUE(reader.Read(1s));
    EXPECT_FALSE(reader.Read(1s));
    EXPECT_EQ(reader.Failure(), std::errc::broken_pipe);
}

TEST_F(EventReaderTest, AnOversizedEventEndsTheStream) {
    // Only a header is written, claiming one byte more than `MaxEventDataSize`. The reader fails
    // on the header alone instead of waiting for a payload that large.
    const Pelto::IPCCmdDataHeader header{Pelto::FixedRecordType, 23, MaxEventDataSize + 1};
    Write(Pelto::EncodeHeader(header));
    EXPECT_FALSE(reader.Read(0ms));
    EXPECT_EQ(reader.Failure(), std::errc::message_size);
}

// `name` labels the case through `SCOPED_TRACE`, `message` is built by the wire helpers, and
// `expected` is the `Event` the decoder must produce.
struct DecodeCase {
    std::string name;
    std::optional<Pelto::WireMessage> message;
    Event expected;
};

// Fixed-record messages decode to the same wire struct that built them. The three serialized ones
// decode to SDK event types built from the setters' values. `PreloadBrowserDoneEventData` appears
// with both `false` and `true`.
std::vector<DecodeCase> DecodeCases() {
    const Pelto::SharedTextureInfo texture{640, 480, 0x10, 0x1234'0000'0001, 21};
    Pelto::ImeCompositionRangeChangedCallbackData range;
    range.SetHwnd(9);
    range.SetSelectedRange({1, 2});
    range.SetCharacterBounds({{1, 2, 3, 4}, {5, 6, 7, 8}});
    Pelto::OnLoadErrorEventData loadError;
    loadError.SetHwnd(9);
    loadError.SetErrorCode(-105);
    loadError.SetErrorText("ERR_NAME_NOT_RESOLVED");
    loadError.SetFailedUrl("https://nowhere.test/");
    Pelto::OnJSDialogEventData dialog;
    dialog.SetHwnd(9);
    dialog.SetDialogType(1);
    dialog.SetMessage("Sure?");
    dialog.SetCallbackId(77);
    return {
        {"BeforeClose", Pelto::MakeFixedMessage(Pelto::OnBeforeCloseEventData{9}),
         Pelto::OnBeforeCloseEventData{9}},
        {"BeforePopup", Pelto::MakeFixedMessage(Pelto::OnBeforePopupEventData{9, 3, 1, 2, 30, 40, "u"}),
         Pelto::OnBeforePopupEventData{9, 3, 1, 2, 30, 40, "u"}},
        {"JSObjectCallback", Pelto::MakeFixedMessage(Pelto::JSObjectCallbackEventData{9, "a", "b"}),
         Pelto::JSObjectCallbackEventData{9, "a", "b"}},
        {"AddressChange", Pelto::MakeFixedMessage(Pelto::OnAddressChangeEventData{9, "u"}),
         Pelto::OnAddressChangeEventData{9, "u"}},
        {"CursorChange", Pelto::MakeFixedMessage(Pelto::OnCursorChangeEventData{9, 65539}),
         Pelto::OnCursorChangeEventData{9, 65539}},
        {"AfterCreated", Pelto::MakeFixedMessage(Pelto::OnAfterCreatedEventData{9, 5, true, texture}),
         Pelto::OnAfterCreatedEventData{9, 5, true, texture}},
        {"ScriptResult", Pelto::MakeFixedMessage(Pelto::ExecuteJavaScriptResultEventData{9, 5, true, "42"}),
         Pelto::ExecuteJavaScriptResultEventData{9, 5, true, "42"}},
        {"ResizeResult", Pelto::MakeFixedMessage(Pelto::ResizeBrowserResultEventData{9, true, texture}),
         Pelto::ResizeBrowserResultEventData{9, true, texture}},
        {"LoadEnd", Pelto::MakeFixedMessage(Pelto::OnLoadEndEventData{9}), Pelto::OnLoadEndEventData{9}},
        {"PreloadDone", Pelto::MakeFixedMessage(Pelto::PreloadBrowserDoneEventData{false}),
         Pelto::PreloadBrowserDoneEventData{false}},
        {"PreloadRefused", Pelto::MakeFixedMessage(Pelto::PreloadBrowserDoneEventData{true}),
         Pelto::PreloadBrowserDoneEventData{true}},
        {"ModalDialog", Pelto::MakeFixedMessage(Pelto::OnModalDialogEventData{9, 11}),
         Pelto::OnModalDialogEventData{9, 11}},
        {"ImeRange", Pelto::MakeSerializedMessage(range),
         ImeCompositionRangeChangedEvent{9, {1, 2}, {{1, 2, 3, 4}, {5, 6, 7, 8}}}},
        {"LoadError", Pelto::MakeSerializedMessage(loadError),
         LoadErrorEvent{9, -105, "ERR_NAME_NOT_RESOLVED", "https://nowhere.test/"}},
        {"JSDialog", Pelto::MakeSerializedMessage(dialog), JSDialogEvent{9, 1, "Sure?", 77}},
    };
}

TEST(DecodeEventTest, DecodesEveryEventKind) {
    // `ASSERT_TRUE` stops at the first case that does not decode, and the trace names that case.
    for (const DecodeCase& testCase : DecodeCases()) {
        SCOPED_TRACE(testCase.name);
        const std::optional<Event> decoded = DecodeEvent(ToRawEvent(testCase.message));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, testCase.expected);
    }
}

// Four inputs to reject: a serialized dialog missing its last byte, an `OnAfterCreatedEventData`
// cut to 10 bytes, a fixed payload labelled as serialized, and a command code rather than an
// event.
TEST(DecodeEventTest, RefusesWhatIsNotAWellFormedEvent) {
    Pelto::OnJSDialogEventData dialog;
    dialog.SetMessage("Sure?");
    RawEvent cutDialog = ToRawEvent(Pelto::MakeSerializedMessage(dialog));
    cutDialog.data.resize(cutDialog.data.size() - 1);
    // The header's size shrinks along with the data, so the rejection comes from the cut content
    // and not from a size mismatch.
    cutDialog.header.dataSize -= 1;
    RawEvent shortCreated = ToRawEvent(Pelto::MakeFixedMessage(Pelto::OnAfterCreatedEventData{}));
    // The header is cut to 10 bytes the same way, so only the length of the fixed record is wrong.
    shortCreated.data.resize(10);
    shortCreated.header.dataSize = 10;
    RawEvent wrongKind = ToRawEvent(Pelto::MakeFixedMessage(Pelto::OnLoadEndEventData{1}));
    wrongKind.header.dataType = Pelto::SerializedRecordType;
    const RawEvent command = ToRawEvent(Pelto::MakeFixedMessage(Pelto::StopBrowserCmdData{1}));
    for (const RawEvent& event : {cutDialog, shortCreated, wrongKind, command}) {
        SCOPED_TRACE(event.header.cmdCode);
        EXPECT_FALSE(DecodeEvent(event));
    }
}

} // namespace
} // namespace Vantrel::Sdk
