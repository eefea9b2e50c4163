// The controller's own rules, on a recording stand-in for the sound server.
#include "audio/AudioController.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Vantrel {
namespace {

// Keeps the listener the controller passes to its factory, so tests can play the server's side. It
// also records each volume the controller asks it to apply.
class RecordingServer final : public AudioServer {
public:
    explicit RecordingServer(Listener& serverListener) : listener(serverListener) {}
    void ApplyVolume(float volume) override { requests.push_back(volume); }

    Listener& listener;
    std::vector<float> requests;
};

class AudioControllerTest : public testing::Test {
protected:
    // Before the controller, which sets it while it is made.
    RecordingServer* server = nullptr;
    // The factory runs inside the controller's constructor and sets server. Because server is
    // declared first, its nullptr initializer runs before that, so the pointer is not overwritten.
    AudioController controller{[this](AudioServer::Listener& listener) {
        auto made = std::make_unique<RecordingServer>(listener);
        server = made.get();
        return made;
    }};
};

TEST_F(AudioControllerTest, StoresClampedVolume) {
    // Requested volumes are clamped into 0 to 1, infinities included. EXPECT_EQ compares floats
    // exactly, so the stored value must be the bound itself.
    const struct {
        float requested;
        float stored;
    } cases[] = {{0.5F, 0.5F},
                 {1.5F, 1.0F},
                 {-0.2F, 0.0F},
                 {0.0F, 0.0F},
                 {1.0F, 1.0F},
                 {std::numeric_limits<float>::infinity(), 1.0F},
                 {-std::numeric_limits<float>::infinity(), 0.0F}};
    for (const auto& [requested, stored] : cases) {
        controller.SetVolume(requested);
        EXPECT_EQ(controller.GetVolume(), stored) << requested;
    }
}

TEST_F(AudioControllerTest, RefusesNaN) {
    controller.SetVolume(0.3F);
    // NaN is refused with false and leaves the earlier 0.3 in place.
    EXPECT_FALSE(controller.SetVolume(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(controller.GetVolume(), 0.3F);
}

TEST_F(AudioControllerTest, OnlyStoresBeforeTheAudioServiceStarts) {
    // Even with a connected server, setting a volume or server events before AudioServiceLaunched
    // send no request and leave the state NotStarted.
    server->listener.OnServerConnected();
    EXPECT_FALSE(controller.SetVolume(0.4F));
    server->listener.OnStreamAdded();
    server->listener.OnDefaultDeviceChanged();
    EXPECT_TRUE(server->requests.empty());
    EXPECT_EQ(controller.GetApplyState(), AudioController::NotStarted);
}

TEST_F(AudioControllerTest, WithoutServerOnlyStores) {
    // Without a server, launching only makes the volume Pending; SetVolume returns false and sends
    // nothing.
    server->listener.OnServerUnavailable();
    controller.AudioServiceLaunched();
    EXPECT_FALSE(controller.SetVolume(0.4F));
    EXPECT_TRUE(server->requests.empty());
    EXPECT_EQ(controller.GetApplyState(), AudioController::Pending);
}

TEST_F(AudioControllerTest, AppliedOnceAStreamTookIt) {
    server->listener.OnServerConnected();
    controller.SetVolume(0.25F);
    controller.AudioServiceLaunched();
    EXPECT_EQ(controller.GetApplyState(), AudioController::Pending);
    // Resending the stored volume returns true once the service is launched and a server is
    // connected.
    EXPECT_TRUE(controller.SetVolume(controller.GetVolume()));
    // Of these reports only (1, true) moves the state to Applied; (0, true) and (2, false) keep it
    // Pending.
    server->listener.OnVolumeApplied(0, true);
    EXPECT_EQ(controller.GetApplyState(), AudioController::Pending);
    server->listener.OnVolumeApplied(2, false);
    EXPECT_EQ(controller.GetApplyState(), AudioController::Pending);
    server->listener.OnVolumeApplied(1, true);
    EXPECT_EQ(controller.GetApplyState(), AudioController::Applied);
    // A failure later leaves it applied; a new audio service makes it pending again.
    server->listener.OnVolumeApplied(0, false);
    EXPECT_EQ(controller.GetApplyState(), AudioController::Applied);
    controller.AudioServiceLaunched();
    EXPECT_EQ(controller.GetApplyState(), AudioController::Pending);
    // Across the whole test the server received a single request, for 0.25.
    EXPECT_EQ(server->requests, std::vector<float>{0.25F});
}

TEST_F(AudioControllerTest, ReappliesOnNewStreamsDefaultDeviceAndReconnection) {
    // The volume is stored before launch. After that, connecting, a new stream and a default
    // device change each send one request, and devices added or removed send none, giving three
    // requests of 0.6.
    controller.SetVolume(0.6F);
    controller.AudioServiceLaunched();
    server->listener.OnServerConnected();
    server->listener.OnStreamAdded();
    server->listener.OnDefaultDeviceChanged();
    server->listener.OnDeviceAdded();
    server->listener.OnDeviceRemoved();
    EXPECT_EQ(server->requests, (std::vector<float>{0.6F, 0.6F, 0.6F}));
}

TEST_F(AudioControllerTest, OwnStreamsArePeltosProcessTreeOrMarked) {
    const Platform::Pid self = Platform::CurrentProcessId();
    // When the parent is unknown, 1 is used, and the cases below expect pid 1 unmarked not to
    // count as own.
    const Platform::Pid parent = Platform::ParentProcessId(self).value_or(1);
    AudioServer::Listener& listener = server->listener;
    // A stream is own when it comes from this process or carries the mark, with or without a pid.
    // The unmarked parent, an unmarked stream without a pid, pid 1 and a negative pid are not own.
    EXPECT_TRUE(listener.IsOwnStream({self, false}));
    EXPECT_TRUE(listener.IsOwnStream({std::nullopt, true}));
    EXPECT_TRUE(listener.IsOwnStream({parent, true}));
    EXPECT_FALSE(listener.IsOwnStream({parent, false}));
    EXPECT_FALSE(listener.IsOwnStream({std::nullopt, false}));
    EXPECT_FALSE(listener.IsOwnStream({1, false}));
    EXPECT_FALSE(listener.IsOwnStream({-5, false}));
}

} // namespace
} // namespace Vantrel
