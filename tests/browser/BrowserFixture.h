// A browser client on the test engine, with a real pipe server whose events the test reads as the host.
#pragma once

#include "browser/BrowserClient.h"
#include "browser/BrowserMap.h"
#include "engine/testing/TestEngine.h"
#include "ipc/PeltoIPCServer.h"
#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "sdk/PeltoProcess.h"
#include "sdk/SharedTexture.h"
#include "wire/CmdDataFactory.h"

#include <gtest/gtest.h>

#include <variant>

namespace Vantrel::Testing {

using namespace std::chrono_literals;
using Engine::Testing::TestBrowser;
using Engine::Testing::TestEngine;

class BrowserFixture : public testing::Test {
protected:
    void SetUp() override {
        Engine::SetBackend(std::make_unique<TestEngine>());
        ASSERT_TRUE(CefInitialize({}, {}, nullptr, nullptr));
        Pelto::RegisterCmdDataFactories();
        const std::uint32_t pid = Sdk::PeltoProcess::CurrentProcessId();
        server = std::make_unique<PeltoIPCServer>(
            pid, pid, [](const Pelto::IPCCmdDataHeader&, const void*) { return true; });
        ASSERT_TRUE(server->Start());
        ASSERT_FALSE(Sdk::PeltoConnection::Connect(pid, 5s, host));
        // The server takes the event stream on its reader thread; a probe event shows it has.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!server->SendCallbackData({3, 11, 0}, nullptr) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(host->ReadEvent(5s).has_value());
        client = new BrowserClient(server.get());
    }

    void TearDown() override {
        for (const auto& browser : TestEngine::Current()->Browsers())
            browser->CloseBrowser(true);
        Pump(2);
        browserMap.clear();
        client = nullptr;
        CefShutdown();
        server->Shutdown();
        Engine::SetBackend(nullptr);
    }

    static void Pump(int passes = 1) {
        for (int i = 0; i < passes; ++i)
            CefDoMessageLoopWork();
    }

    /// The next event, decoded; fails the test when none comes.
    Sdk::Event NextEvent() {
        std::optional<Sdk::RawEvent> raw = host->ReadEvent(2s);
        EXPECT_TRUE(raw.has_value()) << "no event";
        if (!raw)
            return Pelto::OnLoadEndEventData{};
        std::optional<Sdk::Event> event = Sdk::DecodeEvent(*raw);
        EXPECT_TRUE(event.has_value()) << "undecodable event " << raw->header.cmdCode;
        return event.value_or(Pelto::OnLoadEndEventData{});
    }

    template <class Event> Event Next() {
        Sdk::Event event = NextEvent();
        EXPECT_TRUE(std::holds_alternative<Event>(event)) << "event index " << event.index();
        return std::holds_alternative<Event>(event) ? std::get<Event>(event) : Event{};
    }

    bool NoEventPending() { return !host->ReadEvent(50ms).has_value(); }

    /// Creates a browser and lets it load its first page; returns the created event, having taken the
    /// load's address-change and load-end events too.
    Pelto::OnAfterCreatedEventData CreateBrowser(int width = 64, int height = 48,
                                                 std::int32_t requestId = 7) {
        client->CreateBrowser({requestId, "https://example.test/", width, height}, {});
        Pump();
        const auto created = Next<Pelto::OnAfterCreatedEventData>();
        Pump();
        Next<Pelto::OnAddressChangeEventData>();
        Next<Pelto::OnLoadEndEventData>();
        return created;
    }

    /// Copies out the current frame of a texture: Width() * Height() BGRA pixels.
    static std::vector<std::uint32_t> ReadTexture(std::uint64_t handle) {
        Sdk::SharedTexture texture;
        EXPECT_FALSE(Sdk::SharedTexture::Open(handle, texture));
        std::vector<std::uint32_t> pixels(std::size_t{texture.Width()} * texture.Height());
        std::uint64_t frame = 0;
        EXPECT_FALSE(
            texture.CopyFrame(std::as_writable_bytes(std::span(pixels)), texture.Width() * 4u, frame));
        return pixels;
    }

    std::unique_ptr<PeltoIPCServer> server;
    std::unique_ptr<Sdk::PeltoConnection> host;
    CefRefPtr<BrowserClient> client;
};

} // namespace Vantrel::Testing
