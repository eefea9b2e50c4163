/*
 * Tests the test engine's UI task queue through the CEF calls: tasks posted to TID_UI run only
 * inside CefDoMessageLoopWork, in posting order, and a task posted while the pump is running waits
 * for the next pump. The fixture installs a TestEngine backend before CefInitialize and removes it
 * after CefShutdown. The other cases check that only the initialising thread counts as the UI
 * thread, that a queued task holds what it captured until it runs, and that posts from four
 * threads all land.
 */
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Vantrel::Engine::Testing::TestEngine;

class UiTasks : public testing::Test {
protected:
    void SetUp() override {
        Vantrel::Engine::SetBackend(std::make_unique<TestEngine>());
        ASSERT_TRUE(CefInitialize({}, {}, nullptr, nullptr));
    }
    void TearDown() override {
        CefShutdown();
        Vantrel::Engine::SetBackend(nullptr);
    }
};

TEST_F(UiTasks, RunOnThePumpInPostingOrder) {
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        CefPostTask(TID_UI, [&order, i] { order.push_back(i); });
    EXPECT_TRUE(order.empty());
    CefDoMessageLoopWork();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(UiTasks, PostedFromATaskRunsOnTheNextPump) {
    int runs = 0;
    CefPostTask(TID_UI, [&runs] {
        ++runs;
        CefPostTask(TID_UI, [&runs] { ++runs; });
    });
    CefDoMessageLoopWork();
    EXPECT_EQ(runs, 1);
    CefDoMessageLoopWork();
    EXPECT_EQ(runs, 2);
}

TEST_F(UiTasks, OnlyTheInitialisingThreadIsTheUiThread) {
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
    bool onOtherThread = true;
    std::thread([&onOtherThread] { onOtherThread = CefCurrentlyOn(TID_UI); }).join();
    EXPECT_FALSE(onOtherThread);
}

TEST_F(UiTasks, TaskKeepsItsReferencesUntilItRuns) {
    CefRefPtr<CefListValue> value = CefListValue::Create();
    CefPostTask(TID_UI, [value] { value->SetInt(0, 1); });
    // The queued lambda's copy of value holds a second reference until it has run.
    EXPECT_FALSE(value->HasOneRef());
    CefDoMessageLoopWork();
    EXPECT_TRUE(value->HasOneRef());
    EXPECT_EQ(value->GetInt(0), 1);
}

TEST_F(UiTasks, PostsFromOtherThreadsAllArrive) {
    std::atomic<int> runs{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&runs] {
            for (int i = 0; i < 250; ++i)
                CefPostTask(TID_UI, [&runs] { ++runs; });
        });
    for (std::thread& poster : posters)
        poster.join();
    CefDoMessageLoopWork();
    EXPECT_EQ(runs.load(), 1000);
}

} // namespace
