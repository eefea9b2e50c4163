// The frame captures against a fake page and a fake clock: which commands go out, when frames are asked
// for and which images are painted.
#include "engine/chromium/BeginFrameCapture.h"
#include "engine/chromium/ScreencastCapture.h"
#include "tests/engine/FakeCapturePage.h"

#include <gtest/gtest.h>

namespace {

using namespace Vantrel::Engine::Chromium;
using namespace std::chrono_literals;
using Vantrel::Testing::FakePage;

// FakeClock hands each capture a clock that reads the shared now field, so time moves only through
// Advance; the returned lambda captures this, so the FakeClock must outlive every capture built
// from its Clock.
class FakeClock {
public:
    CaptureClock Clock() {
        return [this] { return now; };
    }
    void Advance(std::chrono::microseconds by) { now += by; }

    // PaintedTiming().received is compared with this field directly, so a frame's receipt time is
    // whatever now held when the capture read the clock.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1h;
};

// Result of a beginFrame answer that carries an image under screenshotData; PumpAndAnswer and
// page.Answer feed it to BeginFrameCapture.
Json::Value Screenshot(const std::string& image) {
    Json::Value result(Json::objectValue);
    result["screenshotData"] = image;
    return result;
}

// A beginFrame result with no image, only hasDamage; the tests give it to requests that were sent
// without a screenshot.
Json::Value Damage(bool damaged) {
    Json::Value result(Json::objectValue);
    result["hasDamage"] = damaged;
    return result;
}

// Captures are built in each test from these members; options keeps its defaults unless a test
// sets a field before constructing the capture.
class ScreencastCaptureTest : public testing::Test {
protected:
    FakePage page;
    FakeClock clock;
    ChromiumOptions options;
};

// The same page serves both cases, so each case answers its startScreencast before the next case
// checks Methods; quality is expected only for jpeg.
TEST_F(ScreencastCaptureTest, StartsInTheOptionsFormat) {
    const struct {
        ScreencastFormat format;
        const char* name;
        bool quality;
    } cases[] = {{ScreencastFormat::Jpeg, "jpeg", true}, {ScreencastFormat::Png, "png", false}};
    for (const auto& entry : cases) {
        options.screencastFormat = entry.format;
        ScreencastCapture capture(page, options, clock.Clock());
        Json::Value target(Json::objectValue);
        capture.DescribeTarget(target);
        // A screencast adds nothing to the target description, while BeginFrameCapture sets
        // enableBeginFrameControl there.
        EXPECT_TRUE(target.empty());
        int answers = 0;
        // Start returns 1 here, where BeginFrameCapture's Start returns 0 and sends nothing; the
        // callback must not run until page.Answer, and then exactly once.
        EXPECT_EQ(capture.Start([&answers](const Json::Value&, const Json::Value&) { ++answers; }), 1);
        ASSERT_EQ(page.Methods(), std::vector<std::string>{"Page.startScreencast"});
        const Json::Value params = page.Answer();
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(params["format"].asString(), entry.name);
        EXPECT_EQ(params.isMember("quality"), entry.quality);
    }
}

TEST_F(ScreencastCaptureTest, PaintsOnlyTheNewestFrameOnceAndAgainOnRepaint) {
    ScreencastCapture capture(page, options, clock.Clock());
    Json::Value params(Json::objectValue);
    params["metadata"]["timestamp"] = 12.5;
    // Two frames before any Pump: only the newer one may be painted, and the second Pump paints
    // nothing because no newer frame came.
    capture.FrameArrived("old", params);
    capture.FrameArrived("new", params);
    capture.Pump();
    capture.Pump();
    EXPECT_EQ(page.painted, std::vector<std::string>{"new"});
    // swapped comes from metadata.timestamp (12.5), received from the fake clock at arrival.
    EXPECT_EQ(capture.PaintedTiming().swapped, 12.5);
    EXPECT_EQ(capture.PaintedTiming().received, clock.now);
    // Repaint makes the next Pump paint the last frame again without any new frame arriving.
    capture.Repaint();
    capture.Pump();
    EXPECT_EQ(page.painted, (std::vector<std::string>{"new", "new"}));
    // A browser that is not live paints nothing, and the frame waits for it.
    page.live = false;
    capture.FrameArrived("later", params);
    capture.Pump();
    page.live = true;
    capture.Pump();
    EXPECT_EQ(page.painted.back(), "later");
    // A frame that arrived before Stop is not painted by a Pump after Stop, so "later" stays last.
    capture.FrameArrived("after close", params);
    capture.Stop();
    capture.Pump();
    EXPECT_EQ(page.painted.back(), "later");
}

// A screencast always opens with the current frame, so the new size shows even on a still page.
TEST_F(ScreencastCaptureTest, AResizeSetsTheViewSizeAndRestartsTheScreencast) {
    ScreencastCapture capture(page, options, clock.Clock());
    // One resize gives three commands in this order: the size override first, then the screencast
    // stop and restart.
    capture.Resize(CefRect{0, 0, 200, 150});
    EXPECT_EQ(page.Methods(), (std::vector<std::string>{"Emulation.setDeviceMetricsOverride",
                                                        "Page.stopScreencast", "Page.startScreencast"}));
    // The first command sent is the metrics override, carrying the rect's 200 by 150, scale factor
    // 1 and mobile false.
    const Json::Value size = page.sent.front().params;
    EXPECT_EQ(size["width"].asInt(), 200);
    EXPECT_EQ(size["height"].asInt(), 150);
    EXPECT_EQ(size["deviceScaleFactor"].asInt(), 1);
    EXPECT_FALSE(size["mobile"].asBool());
}

// Result of Page.captureScreenshot, which carries the image under data rather than beginFrame's
// screenshotData.
Json::Value CapturedImage(const std::string& image) {
    Json::Value result(Json::objectValue);
    result["data"] = image;
    return result;
}

// The screencast may drop a page's last change and send nothing more while the page stays still: once
// neither a frame nor input has come for 0.1 s, the page is captured once. Only input arms the next capture
// (the frame Chromium sends after a capture must not), and a capture older than a frame is not painted.
TEST_F(ScreencastCaptureTest, APageAtRestIsCapturedOnceAndAgainOnlyAfterInput) {
    const auto capture = std::make_shared<ScreencastCapture>(page, options, clock.Clock());
    capture->FrameArrived("first", Json::Value(Json::objectValue));
    // At 99 ms after the frame nothing goes out; at exactly 100 ms the capture is sent, so
    // reaching the threshold is enough.
    clock.Advance(99ms);
    capture->Pump();
    EXPECT_TRUE(page.sent.empty());
    clock.Advance(1ms);
    capture->Pump();
    ASSERT_EQ(page.Methods(), std::vector<std::string>{"Page.captureScreenshot"});
    // The captured image is painted on the next Pump, after "first".
    page.Answer(CapturedImage("last"));
    capture->Pump();
    EXPECT_EQ(page.painted, (std::vector<std::string>{"first", "last"}));

    // This frame stands for the one Chromium sends after a capture; even a full second later it
    // must not bring another capture.
    capture->FrameArrived("last", Json::Value(Json::objectValue));
    clock.Advance(1s);
    capture->Pump();
    EXPECT_TRUE(page.sent.empty()) << "a frame armed another capture";

    // Input arms the capture again, and 100 ms after the input it goes out.
    capture->InputArrived();
    clock.Advance(100ms);
    capture->Pump();
    ASSERT_EQ(page.Methods(), std::vector<std::string>{"Page.captureScreenshot"});
    clock.Advance(1ms);
    // This frame arrives 1 ms after the capture was asked for but before its answer, so the
    // capture is older and "newer" stays painted.
    capture->FrameArrived("newer", Json::Value(Json::objectValue));
    page.Answer(CapturedImage("older"));
    capture->Pump();
    EXPECT_EQ(page.painted.back(), "newer");
}

// After a storm of resizes the screencast's last frame can be of an older size: once the page is at rest
// it is captured again, at the size it has now.
TEST_F(ScreencastCaptureTest, AResizeArmsTheCaptureAtRest) {
    const auto capture = std::make_shared<ScreencastCapture>(page, options, clock.Clock());
    capture->FrameArrived("before", Json::Value(Json::objectValue));
    // The first at-rest capture fires here, 100 ms after the frame; after it nothing is armed any
    // more.
    clock.Advance(100ms);
    capture->Pump();
    ASSERT_EQ(page.Methods(), std::vector<std::string>{"Page.captureScreenshot"});
    page.Answer(CapturedImage("before"));

    capture->Resize(CefRect{0, 0, 200, 150});
    // sent is cleared of the resize's three commands, so the check below sees only what the Pump
    // 100 ms later sends.
    page.sent.clear();
    clock.Advance(100ms);
    capture->Pump();
    EXPECT_EQ(page.Methods(), std::vector<std::string>{"Page.captureScreenshot"});
}

class BeginFrameCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        // BeginFrameCapture's Start sends nothing and returns 0: frames are asked for only by
        // Pump.
        capture = std::make_shared<BeginFrameCapture>(page, options, clock.Clock());
        EXPECT_EQ(capture->Start({}), 0);
        EXPECT_TRUE(page.sent.empty());
    }

    /// Pumps once and answers the frame request that went out; false when none did.
    bool PumpAndAnswer(const Json::Value& result, bool* captured = nullptr) {
        // The first Pump sends the beginFrame and the second acts on its answer; captured reports
        // whether that request asked for a screenshot.
        capture->Pump();
        if (page.sent.empty())
            return false;
        EXPECT_EQ(page.sent.front().method, "HeadlessExperimental.beginFrame");
        const Json::Value params = page.Answer(result);
        if (captured)
            *captured = params.isMember("screenshot");
        capture->Pump();
        return true;
    }

    FakePage page;
    FakeClock clock;
    ChromiumOptions options;
    std::shared_ptr<BeginFrameCapture> capture;
};

TEST_F(BeginFrameCaptureTest, AsksForOneFrameAtATimeAtMostSixtyASecond) {
    Json::Value target(Json::objectValue);
    capture->DescribeTarget(target);
    EXPECT_TRUE(target["enableBeginFrameControl"].asBool());
    // Two Pumps still give a single request, since only one beginFrame may be outstanding.
    capture->Pump();
    capture->Pump();
    ASSERT_EQ(page.sent.size(), 1u);
    // With default options the screenshot format is jpeg.
    EXPECT_EQ(page.sent.front().params["screenshot"]["format"].asString(), "jpeg");
    page.Answer(Screenshot("A"));
    capture->Pump();
    EXPECT_EQ(page.painted, std::vector<std::string>{"A"});
    EXPECT_TRUE(page.sent.empty());
    // The next request waits a sixtieth of a second: none 16 ms after the answer, one at 17 ms.
    clock.Advance(16ms);
    capture->Pump();
    EXPECT_TRUE(page.sent.empty());
    clock.Advance(1ms);
    capture->Pump();
    EXPECT_EQ(page.sent.size(), 1u);
}

TEST_F(BeginFrameCaptureTest, ARepeatedImageStopsTheScreenshotsUntilThePageReportsDamage) {
    bool captured = false;
    ASSERT_TRUE(PumpAndAnswer(Screenshot("A"), &captured));
    EXPECT_TRUE(captured);
    clock.Advance(17ms);
    // A second "A" is not painted again, and it turns screenshots off for the requests that
    // follow.
    ASSERT_TRUE(PumpAndAnswer(Screenshot("A"), &captured));
    EXPECT_TRUE(captured);
    EXPECT_EQ(page.painted.size(), 1u);
    // The damage right after a capture is the capture's own.
    clock.Advance(17ms);
    ASSERT_TRUE(PumpAndAnswer(Damage(true), &captured));
    EXPECT_FALSE(captured);
    clock.Advance(17ms);
    // This second damaged frame in a row brings screenshots back, so the next request captures
    // "B".
    ASSERT_TRUE(PumpAndAnswer(Damage(true), &captured));
    EXPECT_FALSE(captured);
    clock.Advance(17ms);
    ASSERT_TRUE(PumpAndAnswer(Screenshot("B"), &captured));
    EXPECT_TRUE(captured);
    EXPECT_EQ(page.painted, (std::vector<std::string>{"A", "B"}));
}

TEST_F(BeginFrameCaptureTest, AStillPageIsAskedLessOftenAndCapturedOnceMoreAtRest) {
    ASSERT_TRUE(PumpAndAnswer(Screenshot("A")));
    clock.Advance(17ms);
    ASSERT_TRUE(PumpAndAnswer(Screenshot("A")));
    // After two equal images and a second of quiet, the request comes at a 50 ms interval (20 a
    // second) and still carries a screenshot for the one capture at rest.
    clock.Advance(1s);
    capture->Pump();
    ASSERT_EQ(page.sent.size(), 1u);
    EXPECT_EQ(page.sent.front().params["interval"].asDouble(), 50.0);
    EXPECT_TRUE(page.sent.front().params.isMember("screenshot"));
    page.Answer(Screenshot("A"));
    // The following request waits the 50 ms interval: none after 20 ms, one at 50 ms, and it
    // carries no screenshot.
    clock.Advance(20ms);
    capture->Pump();
    EXPECT_TRUE(page.sent.empty());
    clock.Advance(30ms);
    bool captured = true;
    ASSERT_TRUE(PumpAndAnswer(Damage(false), &captured));
    EXPECT_FALSE(captured);
    // Input brings the full rate back.
    capture->InputArrived();
    clock.Advance(17ms);
    capture->Pump();
    ASSERT_EQ(page.sent.size(), 1u);
    // After input the interval is 1000/60 ms again, about 16.667.
    EXPECT_NEAR(page.sent.front().params["interval"].asDouble(), 16.667, 0.001);
}

TEST_F(BeginFrameCaptureTest, AfterAResizeTheNextImageIsPaintedEvenWhenItIsTheLast) {
    ASSERT_TRUE(PumpAndAnswer(Screenshot("A")));
    // A resize sends only the size override here, with no screencast restart, and clears the last
    // image so an equal "A" after it is painted.
    capture->Resize(CefRect{0, 0, 200, 150});
    ASSERT_EQ(page.Methods(), std::vector<std::string>{"Emulation.setDeviceMetricsOverride"});
    page.Answer();
    clock.Advance(17ms);
    ASSERT_TRUE(PumpAndAnswer(Screenshot("A")));
    EXPECT_EQ(page.painted, (std::vector<std::string>{"A", "A"}));
}

TEST_F(BeginFrameCaptureTest, NothingIsAskedOfAPageThatCannotAnswerAndLateAnswersAreIgnored) {
    // With page.live false, no request goes out; with reachable false none goes out either; only
    // when both hold does one go out.
    page.live = false;
    capture->Pump();
    EXPECT_TRUE(page.sent.empty());
    page.live = true;
    page.reachable = false;
    capture->Pump();
    page.reachable = true;
    capture->Pump();
    ASSERT_EQ(page.sent.size(), 1u);
    // A failed request is followed by the next one.
    page.Answer(Json::Value(Json::objectValue), Screenshot("error"));
    clock.Advance(17ms);
    capture->Pump();
    ASSERT_EQ(page.sent.size(), 1u);
    // Once the capture is destroyed, an answer to its request paints nothing.
    capture.reset();
    page.Answer(Screenshot("A"));
    EXPECT_TRUE(page.painted.empty());
}

} // namespace
