// Cost of a volume request on the calling thread (the frame loop's): with no sound server, and with a
// private PulseAudio server playing one of our streams, where requests are merged while one is under way.
#include "audio/AudioController.h"
#include "platform/Spawn.h"
#include "tools/support/PulseServer.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using Vantrel::AudioController;

void SetVolumeWithoutServer(benchmark::State& state) {
    Vantrel::Testing::PulseServer absent("bench-absent");
    absent.UseAsClientsServer();
    AudioController controller;
    controller.AudioServiceLaunched();
    float volume = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller.SetVolume(volume));
        volume = volume > 1 ? 0 : volume + 0.001F;
    }
}
BENCHMARK(SetVolumeWithoutServer);

void SetVolumeWithServer(benchmark::State& state) {
    Vantrel::Testing::PulseServer pulse("bench");
    if (!pulse.Start()) {
        state.SkipWithError("no PulseAudio server");
        return;
    }
    Vantrel::Platform::SpawnRequest player;
    player.program = "/usr/bin/pacat";
    player.arguments = {"-p", "--raw", "/dev/zero"};
    Vantrel::Platform::Pid playerId = 0;
    Vantrel::Platform::Spawn(player, playerId);
    AudioController controller;
    controller.AudioServiceLaunched();
    while (!controller.SetVolume(1.0F) || controller.GetApplyState() != AudioController::Applied)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    float volume = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller.SetVolume(volume));
        volume = volume > 1 ? 0 : volume + 0.001F;
    }
    Vantrel::Platform::SignalProcessGroup(playerId, Vantrel::Platform::EndSignal::Kill);
    Vantrel::Platform::TryReapChild(playerId);
}
BENCHMARK(SetVolumeWithServer);

} // namespace
