#include "crash/ReportSetup.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Vantrel::Crash {

namespace {

constexpr std::size_t FieldsCapacity = 64 * 1024;

// Two buffers: the published one stays intact while the next is written. A fatal report sets `frozen`
// before it reads the published index, and a publisher checks `frozen` before it writes, so the buffer a
// report reads is never the one being rewritten.
struct PublishedFields {
    char text[2][FieldsCapacity];
    std::size_t size[2] = {0, 0};
    std::atomic<int> current{0};
    std::atomic<bool> frozen{false};
    std::mutex publishing;
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read inside a signal handler");

PublishedFields& Fields() {
    static PublishedFields fields;
    return fields;
}

} // namespace

ReportSetup& Setup() {
    static ReportSetup setup;
    return setup;
}

void PublishFields(std::string_view text) {
    PublishedFields& fields = Fields();
    std::lock_guard lock(fields.publishing);
    if (fields.frozen.load())
        return;
    const int next = 1 - fields.current.load();
    fields.size[next] = std::min(text.size(), FieldsCapacity);
    if (!text.empty())
        std::memcpy(fields.text[next], text.data(), fields.size[next]);
    fields.current.store(next);
}

std::string_view FreezeFields() {
    PublishedFields& fields = Fields();
    fields.frozen.store(true);
    const int current = fields.current.load();
    return {fields.text[current], fields.size[current]};
}

} // namespace Vantrel::Crash
