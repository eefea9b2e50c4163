// The controller and the libpulse server on a real PulseAudio server with null sinks.
#include "audio/AudioController.h"
#include "audio/pulse/PulseAudioServer.h"

#include "platform/AudioStreamMark.h"
#include "platform/Spawn.h"
#include "tools/support/PulseServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

namespace Vantrel {
namespace {

using namespace std::chrono_literals;
using Testing::PulseServer;

// Polls the condition every 20 ms and checks it at least once. It returns false only after the
// limit, 10 s by default, has passed with the condition still false.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Where a playing process sits: below the test process, or outside its tree.
enum class Placement { Child, Grandchild, Orphan };

// A stream of silence played by pacat; its whole process group goes with the object.
class Player {
public:
    Player(const std::string& name, Placement placement, std::vector<std::string> environment = {}) {
        // pacat plays /dev/zero tagged with the pelto.test property, so StreamVolume can find the
        // stream by name.
        const std::string pacat = "pacat -p --raw --property=pelto.test=" + name + " /dev/zero";
        // Indexed by the Placement value, so the order must follow the enum. exec makes pacat the
        // spawned process itself (Child), "; true" keeps the shell as its parent (Grandchild), and
        // "&" lets the shell end so pacat is outside the test's tree (Orphan).
        const char* shapes[] = {"exec %s", "%s; true", "%s &"};
        Platform::SpawnRequest request;
        request.program = "/bin/sh";
        std::string shape = shapes[static_cast<int>(placement)];
        // Puts the pacat command in place of the two characters of %s in the chosen shape.
        request.arguments = {"-c", shape.replace(shape.find("%s"), 2, pacat)};
        request.environment = std::move(environment);
        // Spawn's result is expected to be false, and leader receives the spawned shell's pid.
        EXPECT_FALSE(Platform::Spawn(request, leader));
    }
    ~Player() {
        // Kills the group led by the shell, then reaps the shell so no zombie remains.
        Platform::SignalProcessGroup(leader, Platform::EndSignal::Kill);
        Platform::TryReapChild(leader);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

private:
    Platform::Pid leader = 0;
};

// Volume of the stream started as `name`, or nullopt while it does not exist.
std::optional<double> StreamVolume(const std::string& name) {
    // Returns the linear volume of the first sink input whose pelto.test property equals name.
    for (const Json::Value& stream : PulseServer::List("sink-inputs"))
        if (stream["properties"]["pelto.test"].asString() == name)
            return PulseServer::LinearVolume(stream);
    return std::nullopt;
}

bool HasVolume(const std::string& name, double expected) {
    const std::optional<double> volume = StreamVolume(name);
    // Accepts a difference under 0.01, so 0.497 counts as 0.5. A stream that does not exist fails.
    return volume && std::abs(*volume - expected) < 0.01;
}

class PulseAudioTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pulse.Start()); }

    // Each test gets a server named after itself, and SetUp asserts that it started.
    PulseServer pulse{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(PulseAudioTest, SetsEveryOwnStreamAndNoOther) {
    // A direct child, a grandchild, a marked stream outside pelto's tree and a foreign one.
    Player child("child", Placement::Child);
    Player grandchild("grandchild", Placement::Grandchild);
    Player marked("marked", Placement::Orphan, {Platform::AudioStreamMarkEnvironment()});
    Player foreign("foreign", Placement::Orphan);
    // All four streams must exist before the controller is made, so every one is present for the
    // first apply.
    ASSERT_TRUE(Eventually([] { return PulseServer::List("sink-inputs").size() == 4; }));

    AudioController controller;
    controller.AudioServiceLaunched();
    // SetVolume turns true once the controller has reached the server.
    ASSERT_TRUE(Eventually([&] { return controller.SetVolume(0.5F); }));
    EXPECT_TRUE(Eventually(
        [] { return HasVolume("child", 0.5) && HasVolume("grandchild", 0.5) && HasVolume("marked", 0.5); }));
    EXPECT_TRUE(Eventually([&] { return controller.GetApplyState() == AudioController::Applied; }));
    // The unmarked stream outside the tree keeps full volume.
    EXPECT_TRUE(HasVolume("foreign", 1.0));
}

TEST_F(PulseAudioTest, OnlyStoresUntilTheAudioServiceStarts) {
    Player child("child", Placement::Child);
    ASSERT_TRUE(Eventually([] { return StreamVolume("child").has_value(); }));
    AudioController controller;
    controller.SetVolume(0.3F);
    // Leaves time for a wrong early apply to show: before AudioServiceLaunched the stream must
    // stay at 1.0.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(HasVolume("child", 1.0));
    controller.AudioServiceLaunched();
    // As the frame loop does while the volume is pending.
    EXPECT_TRUE(Eventually([&] {
        controller.SetVolume(controller.GetVolume());
        return controller.GetApplyState() == AudioController::Applied;
    }));
    EXPECT_TRUE(HasVolume("child", 0.3));
}

TEST_F(PulseAudioTest, NewStreamsAndANewDefaultSinkGetTheVolume) {
    AudioController controller;
    controller.AudioServiceLaunched();
    ASSERT_TRUE(Eventually([&] { return controller.SetVolume(0.2F); }));
    {
        // Leaving this scope kills the first player, so only second remains for the default-sink
        // check.
        Player first("first", Placement::Child);
        EXPECT_TRUE(Eventually([] { return HasVolume("first", 0.2); }));
    }
    Player second("second", Placement::Grandchild);
    EXPECT_TRUE(Eventually([] { return HasVolume("second", 0.2); }));

    PulseServer::Run("pactl set-default-sink null2");
    const auto onNull2 = [] {
        const Json::Value streams = PulseServer::List("sink-inputs");
        // Passes once the single remaining stream reports sink 1 after the default-sink change.
        return streams.size() == 1 && streams[0]["sink"].asInt() == 1;
    };
    EXPECT_TRUE(Eventually(onNull2));
    // A volume set after the move must still reach the stream on the new sink.
    controller.SetVolume(0.7F);
    EXPECT_TRUE(Eventually([] { return HasVolume("second", 0.7); }));
}

// Records how often the server finished a volume request.
class CountingListener final : public AudioServer::Listener {
public:
    bool IsOwnStream(const AudioStream&) override { return true; }
    void OnVolumeApplied(int, bool) override { ++applied; }
    void OnServerConnected() override { connected = true; }
    void OnServerUnavailable() override { connected = false; }
    void OnDefaultDeviceChanged() override {}
    void OnDeviceAdded() override {}
    void OnDeviceRemoved() override {}
    void OnStreamAdded() override {}

    std::atomic<int> applied{0};
    std::atomic<bool> connected{false};
};

TEST_F(PulseAudioTest, AFloodOfRequestsBecomesAFew) {
    Player child("child", Placement::Child);
    ASSERT_TRUE(Eventually([] { return StreamVolume("child").has_value(); }));
    CountingListener listener;
    // The server is driven directly, with a listener that counts each finished request.
    PulseAudioServer server(listener);
    ASSERT_TRUE(Eventually([&] { return listener.connected.load(); }));
    constexpr int Requests = 10000;
    // Volumes climb from 0.00005 to exactly 0.5 at i = 10000, so the final stream volume shows the
    // last request won.
    for (int i = 1; i <= Requests; ++i)
        server.ApplyVolume(static_cast<float>(i) / Requests * 0.5F);
    EXPECT_TRUE(Eventually([] { return HasVolume("child", 0.5); }));
    // Lets late completions arrive before counting.
    std::this_thread::sleep_for(200ms);
    // One request under way at a time, and one waiting behind it with the latest volume.
    EXPECT_LT(listener.applied.load(), 100);
    std::printf("%d server requests for %d volume commands\n", listener.applied.load(), Requests);
}

TEST_F(PulseAudioTest, SurvivesTheServerDyingAndComingBack) {
    AudioController controller;
    controller.AudioServiceLaunched();
    ASSERT_TRUE(Eventually([&] { return controller.SetVolume(0.4F); }));
    // Once the server is stopped, SetVolume reports false, but the 0.6 is still stored.
    pulse.Stop(true);
    EXPECT_TRUE(Eventually([&] { return !controller.SetVolume(0.6F); }));
    ASSERT_TRUE(pulse.Start());
    Player child("child", Placement::Child);
    // A stream started after the restart gets the stored 0.6.
    EXPECT_TRUE(Eventually([] { return HasVolume("child", 0.6); }));
}

TEST_F(PulseAudioTest, AServerThatNeverAnswersDoesNotHoldTheCaller) {
    Player child("child", Placement::Child);
    ASSERT_TRUE(Eventually([] { return StreamVolume("child").has_value(); }));
    AudioController controller;
    controller.AudioServiceLaunched();
    ASSERT_TRUE(Eventually([&] { return controller.SetVolume(0.5F) && HasVolume("child", 0.5); }));
    // While the server is frozen, a thousand calls must still return within 5 s. The last call
    // asks for 1000 / 1000 * 0.25 = 0.25.
    pulse.Freeze(true);
    std::future<void> calls = std::async(std::launch::async, [&controller] {
        for (int i = 1; i <= 1000; ++i)
            controller.SetVolume(static_cast<float>(i) / 1000.0F * 0.25F);
    });
    const std::future_status status = calls.wait_for(5s);
    // Thawed before the check, because the future from std::async waits in its destructor, and
    // calls stuck on a frozen server would hold the test there.
    pulse.Freeze(false);
    EXPECT_EQ(status, std::future_status::ready);
    // The requests made meanwhile end in the latest volume once the server answers again.
    EXPECT_TRUE(Eventually([] { return HasVolume("child", 0.25); }));
}

TEST(PulseAudioWithoutServer, KeepsTheVolumeAndPicksUpALaterServer) {
    PulseServer pulse("later");
    // Clients are pointed at this server before it runs, so the controller starts with no server.
    pulse.UseAsClientsServer();
    AudioController controller;
    controller.AudioServiceLaunched();
    // Without a server, SetVolume returns false but stores 0.35. A stream started after the server
    // comes up receives that volume.
    EXPECT_FALSE(controller.SetVolume(0.35F));
    EXPECT_EQ(controller.GetVolume(), 0.35F);
    ASSERT_TRUE(pulse.Start());
    Player child("child", Placement::Child);
    EXPECT_TRUE(Eventually([] { return HasVolume("child", 0.35); }));
}

} // namespace
} // namespace Vantrel
