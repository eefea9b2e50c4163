// A private PulseAudio server for tests: two null sinks ("null1", the default, and "null2"), no sound card,
// reached through PULSE_SERVER, which Start sets for this process and the processes it starts.
#pragma once

#include <json/json.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace Vantrel::Testing {

class PulseServer {
public:
    explicit PulseServer(const std::string& name)
        : folder(std::filesystem::temp_directory_path() /
                 ("pelto-pulse-" + std::to_string(getpid()) + "-" + name)) {}
    ~PulseServer() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    /// Points this process's sound clients at the server, started or not.
    void UseAsClientsServer() const { setenv("PULSE_SERVER", ("unix:" + Socket()).c_str(), 1); }

    /// Starts the server and waits until it serves; false when it cannot.
    bool Start() {
        std::filesystem::create_directories(folder / "home");
        std::filesystem::create_directories(folder / "run");
        std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        std::ofstream(folder / "server.pa")
            << "load-module module-null-sink sink_name=null1\n"
            << "load-module module-null-sink sink_name=null2\n"
            << "load-module module-native-protocol-unix socket=" << Socket() << " auth-anonymous=1\n"
            << "set-default-sink null1\n";
        UseAsClientsServer();
        const std::string command = "HOME=" + (folder / "home").string() +
                                    " XDG_RUNTIME_DIR=" + (folder / "run").string() +
                                    " pulseaudio --daemonize=yes --exit-idle-time=-1 --realtime=no"
                                    " --high-priority=no --disallow-exit --log-target=stderr -n -F " +
                                    (folder / "server.pa").string() + " 2>/dev/null";
        // --daemonize returns once the server is ready.
        return std::system(command.c_str()) == 0 && Pid() > 0;
    }

    /// Ends the server (SIGTERM, or SIGKILL for `crash`) and waits until it is gone.
    void Stop(bool crash = false) {
        const pid_t pid = Pid();
        if (pid <= 0)
            return;
        ::kill(pid, crash ? SIGKILL : SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::error_code ignored;
        std::filesystem::remove(folder / "run" / "pulse" / "pid", ignored);
        std::filesystem::remove(Socket(), ignored);
    }

    /// Stops (SIGSTOP) or continues (SIGCONT) the server: a stopped server takes connections and requests
    /// but never answers.
    void Freeze(bool frozen) const { ::kill(Pid(), frozen ? SIGSTOP : SIGCONT); }

    /// `pactl -f json` output for `what` ("sink-inputs", "sinks", ...), parsed; null on failure.
    static Json::Value List(const std::string& what) {
        Json::Value parsed;
        const std::string text = Run("pactl -f json list " + what + " 2>/dev/null");
        Json::Reader().parse(text, parsed);
        return parsed;
    }

    /// Output of a shell command.
    static std::string Run(const std::string& command) {
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, got);
            ::pclose(pipe);
        }
        return output;
    }

    /// A stream's volume as linear amplitude (the first channel's).
    static double LinearVolume(const Json::Value& stream) {
        const Json::Value& channels = stream["volume"];
        if (!channels.isObject() || channels.empty())
            return -1;
        const double software = channels[channels.getMemberNames().front()]["value"].asDouble() / 65536.0;
        return software * software * software;
    }

    std::string Socket() const { return (folder / "run" / "native").string(); }

private:
    pid_t Pid() const {
        std::ifstream file(folder / "run" / "pulse" / "pid");
        pid_t pid = 0;
        file >> pid;
        return pid;
    }

    std::filesystem::path folder;
};

} // namespace Vantrel::Testing
