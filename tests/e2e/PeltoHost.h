// A host for end-to-end tests: starts pelto in a private settings and cache folder, connects, reads events.
#pragma once

#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"
#include "sdk/SharedTexture.h"
#include "wire/FixedEventData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <variant>

#if defined(_WIN32)
#include "tests/e2e/win32/RegistrySettings.h"
#endif

namespace Vantrel::Testing {

using namespace std::chrono_literals;

class PeltoHost : public testing::Test {
protected:
    void StartPelto(std::vector<std::string> arguments, const std::string& settings = "") {
        MakeHome(settings);
        LaunchPelto(arguments);
    }

    /// A private log folder and settings that pelto reads (a settings file and cache folder of its own on
    /// Linux; the registry on Windows, where `settings` is not supported and the cache is the user's).
    void MakeHome(const std::string& settings = "") {
        home = std::filesystem::temp_directory_path() /
               ("pelto-e2e-" + std::to_string(Sdk::PeltoProcess::CurrentProcessId()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "logs");
#if defined(_WIN32)
        ASSERT_TRUE(settings.empty()) << "settings are not written to the registry";
        ASSERT_EQ(WriteLogSettings(home / "logs"), "");
#else
        std::filesystem::create_directories(home / "config" / "Talvik");
        std::ofstream(home / "config" / "Talvik" / "Pelto.conf")
            << "LogConf=0x10006\nLogFilePath=" << (home / "logs").string() << "\n"
            << settings;
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
#endif
    }

    void LaunchPelto(const std::vector<std::string>& arguments) {
        ASSERT_FALSE(Sdk::PeltoProcess::Start(PELTO_BINARY, arguments, pelto));
        ASSERT_FALSE(Sdk::PeltoConnection::Connect(pelto.ProcessId(), 10s, connection));
    }

    void TearDown() override {
        // A polite end lets pelto take its engine down before the folders it uses are removed.
        if (pelto.ProcessId() && !pelto.WaitForExit(0ms)) {
            if (connection)
                connection->TerminateApp();
            if (!pelto.WaitForExit(15s))
                pelto.Kill();
        }
        // pelto's own account of a failure is the quickest way to its cause.
        if (HasFailure())
            std::cout << "pelto's log:\n" << ReadLog();
        // A killed pelto's engine may still be writing its profile here for a moment.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    Sdk::Event NextEvent(std::chrono::milliseconds timeout = 10s) {
        std::optional<Sdk::RawEvent> raw = connection->ReadEvent(timeout);
        EXPECT_TRUE(raw.has_value()) << "no event";
        std::optional<Sdk::Event> event = raw ? Sdk::DecodeEvent(*raw) : std::nullopt;
        EXPECT_TRUE(event.has_value()) << "no decodable event";
        return event.value_or(Pelto::OnLoadEndEventData{});
    }

    /// Skips other events until one of type Event arrives.
    template <class Event> Event WaitFor(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<Sdk::RawEvent> raw = connection->ReadEvent(100ms);
            std::optional<Sdk::Event> event = raw ? Sdk::DecodeEvent(*raw) : std::nullopt;
            if (event && std::holds_alternative<Event>(*event))
                return std::get<Event>(*event);
            seen.push_back(raw ? raw->header.cmdCode : -1);
        }
        ADD_FAILURE() << "event never came";
        return {};
    }

    std::optional<Sdk::ProcessExit> WaitExit() {
        return pelto.WaitForExit(15s);
    }

    std::string ReadLog() const {
        std::ifstream file(home / "logs" / "Pelto.log");
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    /// Whether pelto's log shows `text` within `timeout`; for lines of a pelto that goes on running.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout = 10s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (ReadLog().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    std::filesystem::path home;
    Sdk::PeltoProcess pelto;
    std::unique_ptr<Sdk::PeltoConnection> connection;
    std::vector<std::int32_t> seen; // codes of the events WaitFor skipped
};

/// Whether the shared texture of `handle` still exists (pelto removes it when its browser goes).
inline bool TextureExists(std::uint64_t handle) {
    Sdk::SharedTexture texture;
    return !Sdk::SharedTexture::Open(handle, texture);
}

#if !defined(_WIN32)
/// Names of the shared textures that exist now.
inline std::vector<std::string> SharedTextureObjects() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().starts_with("PeltoTexture-"))
            names.push_back(entry.path().filename().string());
    return names;
}

#endif

} // namespace Vantrel::Testing
