// pelto-shot URL OUT.png [--size WxH] [--timeout SECONDS] [--wait-ms MS | --wait-for SELECTOR]
//            [--quiet-ms MS] [--pelto PATH] [-- PELTO ARGUMENTS...]
//
// Starts pelto as a game would, creates one browser, waits for the page to load and settle, copies the
// shared texture out and writes it as a PNG. Exit codes: 0 saved a settled page (or printed the usage for
// --help), 1 failed, 2 timed out (what the texture held is saved all the same).
#include "sdk/SharedTexture.h"
#include "tools/host/Arguments.h"
#include "tools/host/PeltoSession.h"
#include "tools/shot/BrowserWatch.h"
#include "tools/shot/PngFile.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Vantrel;
using namespace Vantrel::Tools;
using namespace std::chrono_literals;

constexpr int ExitFailed = 1;
constexpr int ExitTimedOut = 2;

// The page is ready for the default rule when its load is complete and its web fonts are in.
constexpr char ReadyExpression[] = "document.readyState === 'complete' && document.fonts.status === 'loaded'";
// How long pelto-shot keeps taking frames once the selector of --wait-for matched.
constexpr auto PaintTimeAfterMatch = 1s;

struct Options {
    std::string url;
    std::string output;
    Size size{1280, 720};
    std::chrono::seconds timeout{30};
    std::optional<std::chrono::milliseconds> waitTime;
    std::string waitForSelector;
    std::chrono::milliseconds quietTime{1000};
    std::string pelto = PELTO_BINARY;
    std::vector<std::string> peltoArguments;
};

bool ParseOption(const std::string& name, const char* value, Options& options) {
    if (name == "--size") {
        const std::optional<Size> size = ParseSize(value);
        options.size = size.value_or(Size{});
        return size.has_value();
    }
    if (name == "--pelto") {
        options.pelto = value;
        return true;
    }
    if (name == "--wait-for") {
        options.waitForSelector = value;
        return !options.waitForSelector.empty();
    }
    const std::optional<std::int64_t> number = ParseCount(value, 24 * 3600 * 1000);
    if (name == "--timeout" && number && *number > 0)
        options.timeout = std::chrono::seconds(*number);
    else if (name == "--wait-ms" && number)
        options.waitTime = std::chrono::milliseconds(*number);
    else if (name == "--quiet-ms" && number)
        options.quietTime = std::chrono::milliseconds(*number);
    else
        return false;
    return true;
}

constexpr char Usage[] = "usage: pelto-shot URL OUT.png [--size WxH] [--timeout SECONDS] "
                         "[--wait-ms MS | --wait-for SELECTOR] [--quiet-ms MS] [--pelto PATH] "
                         "[-- PELTO ARGUMENTS...]\n";

// True when pelto-shot should go on: false after a usage error (said on standard error) or --help (the
// usage on standard output, `helped` set).
bool ParseOptions(int argc, char** argv, Options& options, bool& helped) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            options.peltoArguments.assign(argv + i + 1, argv + argc);
            break;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(Usage, stdout);
            helped = true;
            return false;
        }
        if (argument.starts_with("--")) {
            if (i + 1 >= argc || !ParseOption(argument, argv[++i], options)) {
                std::fprintf(stderr, "pelto-shot: bad or missing value for %s\n", argument.c_str());
                return false;
            }
        } else {
            positional.push_back(argument);
        }
    }
    if (options.waitTime && !options.waitForSelector.empty()) {
        std::fprintf(stderr, "pelto-shot: --wait-ms and --wait-for do not go together\n");
        return false;
    }
    if (positional.size() != 2) {
        std::fputs(Usage, stderr);
        return false;
    }
    options.url = positional[0];
    options.output = positional[1];
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "pelto-shot: %s\n", message.c_str());
    return ExitFailed;
}

// Decides from the browser's state and its frames when the page has settled, by the options' rule.
class Settling {
public:
    Settling(Sdk::PeltoConnection& connection, const Options& shotOptions)
        : options(shotOptions),
          question(connection, shotOptions.waitForSelector.empty()
                                   ? ReadyExpression
                                   : SelectorPresentExpression(shotOptions.waitForSelector)) {}

    enum class Verdict { Waiting, Settled, Failed };

    Verdict Judge(const BrowserState& state, std::uint64_t frameNumber, Clock::time_point now) {
        frames.Track(frameNumber, now);
        if (!state.loadEnd || frameNumber == 0)
            return Verdict::Waiting;
        if (options.waitTime)
            return now >= *state.loadEnd + *options.waitTime ? Verdict::Settled : Verdict::Waiting;
        if (!options.waitForSelector.empty())
            return JudgeSelector(state, now);
        // Frames count once the load they belong to has ended: the blank frame drawn before a slow document
        // arrived stands still too. Ask the page only once its frames stopped: until then it is visibly not
        // done.
        if (!frames.QuietSince(*state.loadEnd, now, options.quietTime))
            return Verdict::Waiting;
        const PageQuestion::Answer ready = question.Poll(state, now);
        if (ready == PageQuestion::Answer::Unanswerable && !question.FailureText().empty())
            notice = "the page could not say whether it is ready: " + question.FailureText();
        return ready == PageQuestion::Answer::Yes || ready == PageQuestion::Answer::Unanswerable
                   ? Verdict::Settled
                   : Verdict::Waiting;
    }

    /// What the rule was still waiting for, for the time-out message.
    std::string Awaited(const BrowserState& state) const {
        if (!state.created)
            return "pelto to create the browser";
        if (!state.loadEnd)
            return "the page to load";
        if (options.waitTime)
            return "the first frame";
        if (!options.waitForSelector.empty())
            return matchedAt ? "the page to paint after " + options.waitForSelector + " appeared"
                             : options.waitForSelector + " to appear";
        return "the page to stop changing";
    }

    std::string failure;
    /// Worth a line on standard error, though the page settled all the same; empty when there is none.
    std::string notice;

private:
    Verdict JudgeSelector(const BrowserState& state, Clock::time_point now) {
        if (!matchedAt) {
            const PageQuestion::Answer present = question.Poll(state, now);
            if (present == PageQuestion::Answer::Unanswerable) {
                failure = question.FailureText().empty()
                              ? "pelto could not run the script that looks for " + options.waitForSelector
                              : "the page could not look for " + options.waitForSelector + ": " +
                                    question.FailureText();
                return Verdict::Failed;
            }
            if (present == PageQuestion::Answer::Yes)
                matchedAt = now;
            return Verdict::Waiting;
        }
        // The element must be on screen: frames count from the match on, and a page that keeps changing is
        // taken once a frame after the match has come and had its time to paint.
        return frames.QuietSince(*matchedAt, now, options.quietTime) ||
                       (frames.ChangedAfter(*matchedAt) && now - *matchedAt >= PaintTimeAfterMatch)
                   ? Verdict::Settled
                   : Verdict::Waiting;
    }

    const Options& options;
    PageQuestion question;
    FrameQuiet frames;
    std::optional<Clock::time_point> matchedAt;
};

bool SaveFrame(const Sdk::SharedTexture& texture, const std::string& path, std::uint64_t& frame) {
    std::vector<std::byte> pixels(std::size_t{texture.RowPitch()} * texture.Height());
    return !texture.CopyFrame(pixels, texture.RowPitch(), frame) &&
           WritePng(path, pixels, texture.Width(), texture.Height(), texture.RowPitch());
}

// Why the browser can no longer settle, or empty while it still can.
std::string BrowserFailure(const BrowserState& state) {
    if (state.created && !state.created->success)
        return "pelto could not create the browser";
    if (state.loadError)
        return "could not load " + state.loadError->failedUrl + ": " + state.loadError->errorText + " (" +
               std::to_string(state.loadError->errorCode) + ")";
    if (state.closed)
        return "the browser closed";
    return {};
}

int Shoot(const Options& options, PeltoSession& session) {
    const Clock::time_point deadline = Clock::now() + options.timeout;
    Sdk::PeltoConnection& connection = session.Connection();
    if (connection.CreateBrowser(1, options.url, options.size.width, options.size.height, {}))
        return Fail("could not send the create command");
    BrowserWatch watch(connection);
    Settling settling(connection, options);
    Sdk::SharedTexture texture;
    while (Clock::now() < deadline) {
        if (!watch.Pump(20ms))
            return Fail("pelto closed the connection");
        const BrowserState& state = watch.State();
        if (const std::string failure = BrowserFailure(state); !failure.empty())
            return Fail(failure);
        if (state.created && !texture.IsOpen() &&
            Sdk::SharedTexture::Open(state.created->textureInfo.sharedHandle, texture))
            return Fail("could not open the shared texture");
        const auto verdict =
            settling.Judge(state, texture.IsOpen() ? texture.FrameNumber() : 0, Clock::now());
        if (verdict == Settling::Verdict::Failed)
            return Fail(settling.failure);
        if (!settling.notice.empty())
            std::fprintf(stderr, "pelto-shot: %s\n", std::exchange(settling.notice, {}).c_str());
        if (verdict == Settling::Verdict::Settled) {
            std::uint64_t frame = 0;
            if (!SaveFrame(texture, options.output, frame))
                return Fail("could not save the frame to " + options.output);
            std::printf("%s: %ux%u, frame %llu\n", options.output.c_str(), texture.Width(), texture.Height(),
                        static_cast<unsigned long long>(frame));
            return 0;
        }
    }
    std::uint64_t frame = 0;
    const bool saved =
        texture.IsOpen() && texture.FrameNumber() > 0 && SaveFrame(texture, options.output, frame);
    std::fprintf(stderr, "pelto-shot: timed out after %lld s waiting for %s; %s\n",
                 static_cast<long long>(options.timeout.count()), settling.Awaited(watch.State()).c_str(),
                 saved ? ("saved frame " + std::to_string(frame) + " to " + options.output).c_str()
                       : "nothing was saved");
    return ExitTimedOut;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    bool helped = false;
    if (!ParseOptions(argc, argv, options, helped))
        return helped ? 0 : ExitFailed;
    PeltoSession session;
    std::string error;
    if (!session.Start(options.pelto, options.peltoArguments, error))
        return Fail(error);
    return Shoot(options, session);
}
