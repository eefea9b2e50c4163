// The job queue between the pipe readers and the frame loop.
#include "ipc/PeltoIPCJobQueue.h"
#include "platform/Poll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace Vantrel::Pelto {
namespace {

IPCCmdDataHeader Header(std::int32_t code, std::uint32_t size) {
    return {FixedRecordType, code, size};
}

TEST(PeltoIPCJobQueueTest, RefusesNullPayloadAndQueuesNothing) {
    PeltoIPCJobQueue queue;
    EXPECT_FALSE(queue.Enqueue(Header(6, 0), nullptr));
    EXPECT_EQ(queue.TakeOldest(), nullptr);
}

TEST(PeltoIPCJobQueueTest, EmptyPayloadIsQueuedWithoutData) {
    PeltoIPCJobQueue queue;
    const std::uint8_t empty = 0;
    ASSERT_TRUE(queue.Enqueue(Header(28, 0), &empty));
    const auto job = queue.TakeOldest();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->header, Header(28, 0));
    EXPECT_EQ(job->data, nullptr);
}

TEST(PeltoIPCJobQueueTest, KeepsItsOwnCopyOfThePayload) {
    PeltoIPCJobQueue queue;
    std::array<std::uint8_t, 4> payload{1, 2, 3, 4};
    ASSERT_TRUE(queue.Enqueue(Header(1, 4), payload.data()));
    payload.fill(0xEE); // the reader's buffer is reused at once
    const auto job = queue.TakeOldest();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(std::memcmp(job->data.get(), "\x01\x02\x03\x04", 4), 0);
    EXPECT_EQ(queue.TakeOldest(), nullptr);
}

// Two readers fill the queue while the frame loop drains it: every job comes out once, and the jobs of
// one reader in the order that reader queued them.
TEST(PeltoIPCJobQueueTest, DrainsConcurrentProducersInArrivalOrder) {
    constexpr int PerProducer = 2000;
    PeltoIPCJobQueue queue;
    auto produce = [&queue](std::int32_t producer) {
        for (std::uint32_t i = 0; i < PerProducer; ++i) {
            ASSERT_TRUE(queue.Enqueue(Header(producer, 4), &i));
        }
    };
    std::thread first(produce, 1);
    std::thread second(produce, 2);
    std::array<std::uint32_t, 3> next{};
    int drained = 0;
    while (drained < 2 * PerProducer) {
        const auto job = queue.TakeOldest();
        if (!job) {
            std::this_thread::yield();
            continue;
        }
        std::uint32_t sequence = 0;
        std::memcpy(&sequence, job->data.get(), sizeof(sequence));
        EXPECT_EQ(sequence, next.at(static_cast<std::size_t>(job->header.cmdCode))++);
        ++drained;
    }
    first.join();
    second.join();
    EXPECT_EQ(queue.TakeOldest(), nullptr);
}

// The frame loop waits on the wake handle: a queued command makes it readable at once, from any thread, and
// it stays quiet once cleared until the next command, however many came before.
TEST(PeltoIPCJobQueueTest, QueuedCommandsWakeTheWaiterUntilCleared) {
    using namespace std::chrono_literals;
    PeltoIPCJobQueue queue;
    ASSERT_TRUE(queue.WakeHandle().Valid());
    EXPECT_FALSE(Platform::WaitReadable(queue.WakeHandle(), 0ms));
    const std::uint8_t byte = 0;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(queue.Enqueue(Header(6, 0), &byte));
    EXPECT_TRUE(Platform::WaitReadable(queue.WakeHandle(), 0ms));
    queue.ClearWake();
    EXPECT_FALSE(Platform::WaitReadable(queue.WakeHandle(), 0ms));
    std::thread producer([&queue, &byte] {
        std::this_thread::sleep_for(20ms);
        queue.Enqueue(Header(6, 0), &byte);
    });
    EXPECT_TRUE(Platform::WaitReadable(queue.WakeHandle(), 10s));
    producer.join();
    queue.ClearWake();
    EXPECT_FALSE(Platform::WaitReadable(queue.WakeHandle(), 0ms));
}

// A full queue holds its producer back until the frame loop makes room; nothing is lost or reordered.
TEST(PeltoIPCJobQueueTest, FullQueueMakesTheProducerWait) {
    struct Case {
        std::size_t maxJobs, maxBytes;
        std::uint32_t payloadSize;
    };
    for (const Case& c : {Case{3, 1024, 4}, Case{100, 10, 4}, Case{100, 2, 4}}) {
        PeltoIPCJobQueue queue(c.maxJobs, c.maxBytes);
        std::atomic<std::uint32_t> queued{0};
        std::thread producer([&] {
            const std::vector<std::uint8_t> payload(c.payloadSize, 0);
            for (std::uint32_t i = 0; i < 20; ++i) {
                ASSERT_TRUE(
                    queue.Enqueue(Header(static_cast<std::int32_t>(i), c.payloadSize), payload.data()));
                ++queued;
            }
        });
        // At least one job always fits, however large.
        const std::uint32_t fits = std::max<std::uint32_t>(
            1, static_cast<std::uint32_t>(std::min(c.maxJobs, c.maxBytes / c.payloadSize)));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (queued.load() < fits && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::this_thread::sleep_for(
            std::chrono::milliseconds(50)); // a producer that does not wait goes on here
        EXPECT_EQ(queued.load(), fits) << c.maxJobs << " jobs, " << c.maxBytes << " bytes";
        for (std::int32_t expected = 0; expected < 20;) {
            if (const auto job = queue.TakeOldest())
                EXPECT_EQ(job->header.cmdCode, expected++);
            else
                std::this_thread::yield();
        }
        producer.join();
    }
}

TEST(PeltoIPCJobQueueTest, CloseReleasesAWaitingProducerAndRefusesLaterJobs) {
    PeltoIPCJobQueue queue(1, 1024);
    const std::uint8_t byte = 0;
    ASSERT_TRUE(queue.Enqueue(Header(1, 1), &byte));
    std::thread producer([&] { EXPECT_FALSE(queue.Enqueue(Header(2, 1), &byte)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Close();
    producer.join();
    EXPECT_FALSE(queue.Enqueue(Header(3, 1), &byte));
    const auto kept = queue.TakeOldest();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->header.cmdCode, 1);
    EXPECT_EQ(queue.TakeOldest(), nullptr);
}

} // namespace
} // namespace Vantrel::Pelto
