// A bare protocol client for the benchmarks: the Chromium binary pelto would run, started with the switches
// any pipe client needs and otherwise at Chromium's own defaults (none of pelto's rendering choices), with
// one page whose screencast is read straight off the pipe. The yardstick pelto's own figures are held
// against.
#pragma once

#include "engine/chromium/ChromiumOptions.h"
#include "engine/chromium/ChromiumProcess.h"
#include "engine/chromium/DevToolsConnection.h"
#include "engine/chromium/JsonAccess.h"
#include "platform/Process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace Vantrel::Bench {

class BareChromium {
public:
    using Clock = std::chrono::steady_clock;

    explicit BareChromium(const Engine::Chromium::ChromiumOptions& engineOptions) : options(engineOptions) {}
    ~BareChromium() { Stop(); }
    BareChromium(const BareChromium&) = delete;
    BareChromium& operator=(const BareChromium&) = delete;

    /// Starts Chromium in a profile of its own, with `extraSwitches` after the base ones; ends the program
    /// when it cannot.
    void Start(const std::vector<std::string>& extraSwitches = {}) {
        profile = std::filesystem::temp_directory_path() /
                  ("pelto-bare-chromium-" + std::to_string(Platform::CurrentProcessId()));
        std::filesystem::create_directories(profile);
        std::vector<std::string> arguments = Engine::Chromium::BaseArguments(profile.string());
        arguments.insert(arguments.end(), extraSwitches.begin(), extraSwitches.end());
        if (process.Start(options.binary, arguments, connection)) {
            std::fprintf(stderr, "cannot start %s\n", options.binary.c_str());
            std::exit(1);
        }
    }

    /// Opens a page of that size with its screencast running (frames go to the connection's frame handler),
    /// or with its frames drawn only on HeadlessExperimental.beginFrame (Chromium started with
    /// "--enable-begin-frame-control"); returns the page's session.
    std::string OpenPage(const std::string& url, int width, int height, bool beginFrameControl = false) {
        Json::Value view(Json::objectValue);
        view["url"] = "about:blank";
        view["width"] = width;
        view["height"] = height;
        if (beginFrameControl)
            view["enableBeginFrameControl"] = true;
        const std::string target =
            Engine::Chromium::StringMember(Call("Target.createTarget", view), "targetId");
        Json::Value attach(Json::objectValue);
        attach["targetId"] = target;
        attach["flatten"] = true;
        const std::string session =
            Engine::Chromium::StringMember(Call("Target.attachToTarget", attach), "sessionId");
        Call("Page.enable", Json::objectValue, session);
        Json::Value screencast(Json::objectValue);
        const bool png = options.screencastFormat == Engine::Chromium::ScreencastFormat::Png;
        screencast["format"] = png ? "png" : "jpeg";
        if (!png)
            screencast["quality"] = options.screencastQuality;
        if (!beginFrameControl)
            Call("Page.startScreencast", screencast, session);
        Json::Value navigate(Json::objectValue);
        navigate["url"] = url;
        Call("Page.navigate", navigate, session);
        return session;
    }

    /// Sends a command and pumps until its answer is in; returns the result.
    Json::Value Call(const char* method, const Json::Value& params, const std::string& sessionId = {}) {
        Json::Value answer;
        bool answered = false;
        connection->Send(method, params, sessionId, [&](const Json::Value& result, const Json::Value&) {
            answer = result;
            answered = true;
        });
        while (!answered && connection->IsOpen())
            PumpOnce(std::chrono::milliseconds(1));
        return answer;
    }

    /// Waits at most `wait` for something to read, then dispatches it.
    void PumpOnce(std::chrono::milliseconds wait) {
        connection->WaitForInput(wait);
        connection->Pump();
    }

    void PumpFor(Clock::duration length) {
        for (const auto end = Clock::now() + length; Clock::now() < end;)
            PumpOnce(std::chrono::milliseconds(1));
    }

    Engine::Chromium::DevToolsConnection& Connection() { return *connection; }
    /// Chromium's browser process, the leader of its process group.
    Platform::Pid ProcessId() const { return process.Id(); }

    void Stop() {
        if (!connection)
            return;
        connection->Send("Browser.close", Json::objectValue);
        process.Stop(connection.get(), std::chrono::seconds(3));
        connection.reset();
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
    }

private:
    const Engine::Chromium::ChromiumOptions& options;
    Engine::Chromium::ChromiumProcess process;
    std::unique_ptr<Engine::Chromium::DevToolsConnection> connection;
    std::filesystem::path profile;
};

} // namespace Vantrel::Bench
