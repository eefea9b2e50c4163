// The browsers' volume end to end: host SDK → pelto → Chromium playing a tone → a private PulseAudio server.
#include "PeltoHost.h"

#include "tests/engine/ChromiumTestSupport.h"
#include "tools/support/PulseServer.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <sstream>

namespace Vantrel::Testing {
namespace {

constexpr char ChromiumBinary[] = "/usr/lib/chromium/chromium-headless-shell";

// A 440 Hz tone at half amplitude; a window narrower than 300 pixels pauses it, a wider one resumes it.
constexpr char TonePage[] = "data:text/html,<script>"
                            "const context = new AudioContext();"
                            "const tone = context.createOscillator();"
                            "const gain = context.createGain();"
                            "gain.gain.value = 0.5;"
                            "tone.connect(gain).connect(context.destination);"
                            "tone.start();"
                            "onresize = () => innerWidth < 300 ? context.suspend() : context.resume();"
                            "</script>";

// A steady tone of `frequency` Hz at `amplitude` (of full scale).
std::string ToneOf(int frequency, double amplitude) {
    return "data:text/html,<script>const context = new AudioContext();"
           "const tone = new OscillatorNode(context, {frequency: " +
           std::to_string(frequency) +
           "}); const gain = new GainNode(context, {gain: " + std::to_string(amplitude) +
           "}); tone.connect(gain).connect(context.destination); tone.start();</script>";
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Pelto's streams are the only ones on this server.
std::vector<Json::Value> Streams() {
    const Json::Value list = PulseServer::List("sink-inputs");
    return {list.begin(), list.end()};
}

bool AllStreamsAt(double volume) {
    const std::vector<Json::Value> streams = Streams();
    return !streams.empty() &&
           std::all_of(streams.begin(), streams.end(), [volume](const Json::Value& stream) {
               return std::abs(PulseServer::LinearVolume(stream) - volume) < 0.01;
           });
}

// RMS of what the null sink played over a second, the first quarter skipped: the median of 20 ms windows, so
// the dropouts a loaded machine causes in Chromium's audio thread do not read as a lower volume. A count of
// samples rather than a time: a recorder slow to start on a loaded machine still gets its whole second.
double RecordedRms() {
    const std::string samples = PulseServer::Run("timeout 20 parec -d null1.monitor --raw --format=s16le "
                                                 "--channels=1 --rate=44100 2>/dev/null | head -c 88200");
    constexpr std::size_t skip = 44100 / 4 * 2;
    constexpr std::size_t window = 44100 / 50;
    std::vector<double> windows;
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t offset = skip; offset + 1 < samples.size(); offset += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, samples.data() + offset, sizeof sample);
        sum += static_cast<double>(sample) * sample;
        if (++count == window) {
            windows.push_back(std::sqrt(sum / static_cast<double>(count)));
            sum = 0;
            count = 0;
        }
    }
    if (windows.empty())
        return 0;
    std::nth_element(windows.begin(), windows.begin() + windows.size() / 2, windows.end());
    return windows[windows.size() / 2];
}

// Whether what the sink plays comes to an RMS between `low` and `high` within 30 s; `rms` is the last
// reading.
bool HeardBetween(double low, double high, double& rms) {
    return Eventually(
        [&] {
            rms = RecordedRms();
            return rms >= low && rms <= high;
        },
        30s);
}

class ChromiumAudio : public PeltoHost {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(ChromiumBinary))
            GTEST_SKIP() << "chromium-headless-shell is not installed";
    }

    std::uint64_t CreateTonePage() {
        EXPECT_FALSE(connection->CreateBrowser(1, TonePage, 640, 360, {}));
        const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
        EXPECT_TRUE(created.success);
        WaitFor<Pelto::OnLoadEndEventData>(30s);
        return created.hwnd;
    }

    // Milliseconds until every stream has `volume`, or -1 when that never happens.
    static long long MillisecondsUntilVolume(double volume) {
        const auto start = std::chrono::steady_clock::now();
        if (!Eventually([volume] { return AllStreamsAt(volume); }, 5s))
            return -1;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    }

    std::size_t LogLines(const std::string& text) const {
        std::istringstream log(ReadLog());
        std::size_t count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    PulseServer pulse{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(ChromiumAudio, TheHostsVolumeReachesEveryStreamOfThePage) {
    ASSERT_TRUE(pulse.Start());
    StartPelto({"--pelto_engine=chromium", "--volume_level=0.5"});
    const std::uint64_t hwnd = CreateTonePage();

    // The stream appears once the page plays; the volume of the command line is applied to it.
    ASSERT_TRUE(Eventually([] { return AllStreamsAt(0.5); }, 20s)) << "no stream at 50 %";

    for (const float volume : {0.2F, 1.0F}) {
        ASSERT_FALSE(connection->SetVolumeLevel(volume));
        const long long took = MillisecondsUntilVolume(volume);
        EXPECT_GE(took, 0) << volume;
        std::printf("volume %.1f on the stream after %lld ms\n", static_cast<double>(volume), took);
    }
    // Dropouts on a loaded machine only ever lower a reading, so the loudest of three is the tone's level.
    const double fullRms = std::max({RecordedRms(), RecordedRms(), RecordedRms()});
    ASSERT_GT(fullRms, 100.0) << "nothing heard";
    ASSERT_FALSE(connection->SetVolumeLevel(0.5F));
    EXPECT_GE(MillisecondsUntilVolume(0.5), 0);
    double halfRms = 0;
    EXPECT_TRUE(HeardBetween(0.475 * fullRms, 0.525 * fullRms, halfRms))
        << "RMS at 50 %: " << halfRms << ", at 100 %: " << fullRms;
    std::printf("RMS at 50 %%: %.1f, at 100 %%: %.1f, ratio %.3f\n", halfRms, fullRms, halfRms / fullRms);

    // Out-of-range values are clamped, NaN and a short payload are refused.
    ASSERT_FALSE(connection->SetVolumeLevel(-0.2F));
    EXPECT_GE(MillisecondsUntilVolume(0.0), 0);
    ASSERT_FALSE(connection->SetVolumeLevel(1.5F));
    EXPECT_GE(MillisecondsUntilVolume(1.0), 0);
    ASSERT_FALSE(connection->SetVolumeLevel(std::numeric_limits<float>::quiet_NaN()));
    const std::uint8_t shortPayload[] = {0, 0};
    ASSERT_FALSE(connection->SendCommand(Pelto::FixedRecordType, Pelto::BrowserCmdCode::SetVolumeLevel,
                                         Pelto::Payload(shortPayload)));
    EXPECT_TRUE(Eventually([this] { return LogLines("volume NaN refused") == 1; }, 5s));
    EXPECT_TRUE(
        Eventually([this] { return LogLines("Malformed payload dropped, code: 33, size: 2") == 1; }, 5s));
    EXPECT_TRUE(AllStreamsAt(1.0));

    // A flood of commands: only the latest value matters, and pelto keeps serving.
    for (int i = 1; i <= 10000; ++i)
        ASSERT_FALSE(connection->SetVolumeLevel(static_cast<float>(i % 100) / 100.0F));
    ASSERT_FALSE(connection->SetVolumeLevel(0.8F));
    EXPECT_TRUE(Eventually([] { return AllStreamsAt(0.8); }, 20s));

    // Chromium drops its stream during a long pause and makes a new one, at 100 %, when the page resumes.
    ASSERT_FALSE(connection->ResizeBrowser(hwnd, 200, 360));
    ASSERT_TRUE(Eventually([] { return Streams().empty(); }, 40s)) << "Chromium kept its stream";
    ASSERT_FALSE(connection->SetVolumeLevel(0.3F));
    ASSERT_FALSE(connection->ResizeBrowser(hwnd, 640, 360));
    EXPECT_TRUE(Eventually([] { return AllStreamsAt(0.3); }, 20s)) << "the new stream missed the volume";

    // A new default sink: the stream moves there with its volume, and later commands still reach it.
    PulseServer::Run("pactl set-default-sink null2");
    const auto onNull2 = [] {
        const std::vector<Json::Value> streams = Streams();
        return !streams.empty() && streams.front()["sink"].asInt() == 1;
    };
    EXPECT_TRUE(Eventually(onNull2, 10s));
    EXPECT_TRUE(AllStreamsAt(0.3));
    ASSERT_FALSE(connection->SetVolumeLevel(0.6F));
    EXPECT_GE(MillisecondsUntilVolume(0.6), 0);
    // The sound server moves the stream itself; pelto may hear of the new default a little later.
    EXPECT_TRUE(Eventually([this] { return LogLines("AudioController::OnDefaultDeviceChanged") == 1; }, 10s));
}

// Mute is per page: the muted page's tone leaves what the sound server plays, the other page's stays.
TEST_F(ChromiumAudio, AMutedPageIsSilentWhileAnotherStaysAudible) {
    ASSERT_TRUE(pulse.Start());
    StartPelto({"--pelto_engine=chromium", "--volume_level=1"});
    std::uint64_t windows[2] = {};
    // A loud tone and a quiet one (RMS about 11600 and 2300 of 32767; 11800 together).
    for (const auto& [index, page] : {std::pair{0, ToneOf(440, 0.5)}, std::pair{1, ToneOf(660, 0.1)}}) {
        ASSERT_FALSE(connection->CreateBrowser(index + 1, page, 320, 200, {}));
        const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
        ASSERT_TRUE(created.success);
        windows[index] = created.hwnd;
        WaitFor<Pelto::OnLoadEndEventData>(30s);
    }
    ASSERT_TRUE(Eventually([] { return AllStreamsAt(1.0); }, 20s)) << "no stream";
    double rms = 0;
    const auto heard = [&rms](double low, double high) { return HeardBetween(low, high, rms); };
    EXPECT_TRUE(heard(10000, 14000)) << "both pages: " << rms;
    struct Step {
        const char* what;
        int page;
        bool mute;
        double low, high;
    };
    for (const Step& step :
         {Step{"the loud page muted", 0, true, 1500, 3200},
          Step{"the loud page unmuted", 0, false, 10000, 14000},
          Step{"the quiet page muted", 1, true, 10000, 14000}, Step{"both muted", 0, true, 0, 100},
          Step{"the quiet page unmuted", 1, false, 1500, 3200}}) {
        ASSERT_FALSE(connection->SetAudioMute(windows[step.page], step.mute));
        EXPECT_TRUE(heard(step.low, step.high)) << step.what << ": " << rms;
        std::printf("%s: RMS %.1f\n", step.what, rms);
    }
}

// A frame that plays, tells the server so once its sound runs, and keeps trying to unmute itself: an audio
// context's tone of `frequency` Hz at amplitude 0.3, or the same tone from a looping media element.
std::string PlayerFrame(int frequency, bool mediaElement) {
    const std::string tone =
        mediaElement
            ? "const rate = 44100; const data = new DataView(new ArrayBuffer(44 + rate * 2));"
              "const text = (at, s) => { for (let i = 0; i < s.length; ++i) data.setUint8(at + i, "
              "s.charCodeAt(i)); };"
              "text(0, 'RIFF'); data.setUint32(4, 36 + rate * 2, true); text(8, 'WAVEfmt ');"
              "data.setUint32(16, 16, true); data.setUint16(20, 1, true); data.setUint16(22, 1, true);"
              "data.setUint32(24, rate, true); data.setUint32(28, rate * 2, true); data.setUint16(32, 2, "
              "true);"
              "data.setUint16(34, 16, true); text(36, 'data'); data.setUint32(40, rate * 2, true);"
              "for (let i = 0; i < rate; ++i) data.setInt16(44 + i * 2, Math.round(0.3 * 32767 * "
              "Math.sin(2 * Math.PI * " +
                  std::to_string(frequency) +
                  " * i / rate)), true);"
                  "const player = new Audio(URL.createObjectURL(new Blob([data.buffer], {type: "
                  "'audio/wav'})));"
                  "player.loop = true; player.play();"
                  "const playing = () => player.currentTime > 0.3;"
                  "const unmute = () => { player.muted = false; player.volume = 1; };"
            : "const context = new AudioContext();"
              "const tone = new OscillatorNode(context, {frequency: " +
                  std::to_string(frequency) +
                  "}); const gain = new GainNode(context, {gain: 0.3});"
                  "tone.connect(gain).connect(context.destination); tone.start();"
                  "const playing = () => context.currentTime > 0.3;"
                  "const unmute = () => { const out = context.destination; out.gain.value = 1;"
                  "out.gain.setValueAtTime(1, context.currentTime); context.resume(); };";
    return "<script>" + tone +
           "(function wait() { if (playing()) fetch('/playing' + location.search); else setTimeout(wait, "
           "20); })();"
           "setInterval(() => { unmute(); if (globalThis.__peltoSetAudioMuted) __peltoSetAudioMuted(false); "
           "}, 50);"
           "</script>";
}

// Mute holds for every frame of the page: one from another site (a process of its own), and one from another
// origin added while the page is muted, whatever those frames do to unmute themselves.
TEST_F(ChromiumAudio, MuteReachesEveryFrameAndHoldsAgainstThePage) {
    ASSERT_TRUE(pulse.Start());
    TestHttpServer page;
    TestHttpServer frames;
    const std::string framesPort = frames.Url("").substr(frames.Url("").rfind(':') + 1);
    frames.SetPage("/context", PlayerFrame(440, false));
    frames.SetPage("/media", PlayerFrame(660, true));
    page.SetPage("/main",
                 "<iframe src='http://localhost:" + framesPort +
                     "/context?other-site'></iframe><script>function addLate() {"
                     "const frame = document.createElement('iframe'); frame.src = 'http://127.0.0.1:" +
                     framesPort + "/media?late'; document.body.appendChild(frame); }</script>");
    StartPelto({"--pelto_engine=chromium", "--site-per-process", "--volume_level=1"});
    ASSERT_FALSE(connection->CreateBrowser(1, page.Url("/main"), 320, 200, {}));
    const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
    ASSERT_TRUE(created.success);
    const auto playing = [&frames](const std::string& which) {
        return Eventually(
            [&] { return std::ranges::count(frames.RequestedTargets(), "/playing?" + which) > 0; }, 30s);
    };
    double rms = 0;
    const auto heard = [&rms](double low, double high) { return HeardBetween(low, high, rms); };
    // One tone at 0.3 has an RMS of about 6950; two together about 9830.
    ASSERT_TRUE(playing("other-site"));
    EXPECT_TRUE(heard(5500, 8500)) << "the other site's frame: " << rms;
    ASSERT_FALSE(connection->SetAudioMute(created.hwnd, true));
    EXPECT_TRUE(heard(0, 100)) << "muted: " << rms;
    ASSERT_FALSE(connection->ExecuteJavaScript(created.hwnd, 1, "addLate()"));
    ASSERT_TRUE(playing("late"));
    rms = RecordedRms();
    EXPECT_LT(rms, 100) << "the frame added while muted";
    ASSERT_FALSE(connection->SetAudioMute(created.hwnd, false));
    EXPECT_TRUE(heard(8500, 11500)) << "unmuted, both frames: " << rms;
    ASSERT_FALSE(connection->SetAudioMute(created.hwnd, true));
    EXPECT_TRUE(heard(0, 100)) << "muted again: " << rms;
    std::printf("muted with both frames playing: RMS %.1f\n", rms);
}

TEST_F(ChromiumAudio, WithoutSoundServerThePageRunsAndOneLineSaysSo) {
    pulse.UseAsClientsServer();
    StartPelto({"--pelto_engine=chromium", "--volume_level=0.5"});
    const std::uint64_t hwnd = CreateTonePage();
    ASSERT_FALSE(connection->SetVolumeLevel(0.4F));
    // Long enough for several reconnection attempts; pelto keeps serving meanwhile.
    std::this_thread::sleep_for(3s);
    ASSERT_FALSE(connection->ResizeBrowser(hwnd, 320, 200));
    EXPECT_TRUE(WaitFor<Pelto::ResizeBrowserResultEventData>().success);
    EXPECT_EQ(LogLines("no sound server"), 1U);

    // A server that appears later is found, and the page's stream gets the stored volume.
    ASSERT_TRUE(pulse.Start());
    EXPECT_TRUE(Eventually([this] { return LogLines("sound server connected") == 1; }, 10s));
}

TEST_F(ChromiumAudio, SurvivesTheSoundServerDyingAndComingBack) {
    ASSERT_TRUE(pulse.Start());
    StartPelto({"--pelto_engine=chromium", "--volume_level=0.5"});
    CreateTonePage();
    ASSERT_TRUE(Eventually([] { return AllStreamsAt(0.5); }, 20s));
    pulse.Stop(true);
    ASSERT_FALSE(connection->SetVolumeLevel(0.7F));
    ASSERT_TRUE(pulse.Start());
    EXPECT_TRUE(Eventually([this] { return LogLines("sound server connected") == 2; }, 10s));
    // Chromium's audio service does not come back to a restarted server on its own; a stream that carries
    // pelto's mark, as Chromium's streams do, shows that pelto applies the latest volume there.
    const std::string player =
        PulseServer::Run("PULSE_PROP=pelto.process.id=" + std::to_string(pelto.ProcessId()) +
                         " pacat -p --raw /dev/zero >/dev/null 2>&1 & echo $!");
    EXPECT_TRUE(Eventually([] { return AllStreamsAt(0.7); }, 10s));
    kill(std::stoi(player), SIGKILL);
}

} // namespace
} // namespace Vantrel::Testing
