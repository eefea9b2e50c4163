// Benchmarks that drive pelto through the SDK: a browser made and waited for until its page has loaded.
#pragma once

#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "wire/FixedEventData.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace Vantrel::Bench {

/// Creates a `width`×`height` browser on `url` and waits (a minute at most) for its load end; the browser's
/// window handle, or nothing when it was refused or never loaded.
inline std::optional<std::uint64_t> CreateLoadedBrowser(Sdk::PeltoConnection& connection,
                                                        const std::string& url, std::uint32_t width,
                                                        std::uint32_t height) {
    using namespace std::chrono_literals;
    if (connection.CreateBrowser(1, url, width, height, {}))
        return std::nullopt;
    std::optional<std::uint64_t> hwnd;
    for (const auto deadline = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < deadline;) {
        const std::optional<Sdk::RawEvent> raw = connection.ReadEvent(100ms);
        const std::optional<Sdk::Event> event = raw ? Sdk::DecodeEvent(*raw) : std::nullopt;
        if (!event)
            continue;
        if (const auto* created = std::get_if<Pelto::OnAfterCreatedEventData>(&*event))
            hwnd = created->success ? std::optional(created->hwnd) : std::nullopt;
        if (hwnd && std::holds_alternative<Pelto::OnLoadEndEventData>(*event))
            return hwnd;
    }
    return std::nullopt;
}

} // namespace Vantrel::Bench
