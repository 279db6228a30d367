/*
 * Checks that posted work runs on the thread that drains the queue, keeps the order in which each
 * producer posted it, and waits for the next drain if it was posted by work already running. The
 * first test drains a bare queue by hand while several threads post; the others let the frames of
 * a TestWorld do the draining and read the outcome from a list of strings.
 */
#include "engine/core/MainThreadQueue.h"
#include "support/TestWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace td::test {
namespace {

using ::testing::ElementsAre;

TEST(MainThreadQueue, WorkFromOtherThreadsRunsOnTheMainThreadInPostedOrder) {
    constexpr int kThreads = 4, kPerThread = 2000;
    MainThreadQueue queue;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads); // touched on the main thread only
    int offMain = 0;
    std::atomic<int> ready{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            ready.fetch_add(1);
            // Each producer spins until all four have started, so their posts overlap instead of
            // one thread finishing before the next begins.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i)
                queue.Post([&, t, i] {
                    if (std::this_thread::get_id() != mainThread) ++offMain;
                    seen[t].push_back(i);
                });
        });
    }
    // The main thread drains while the producers are still posting.
    int ran = 0;
    // A drain may find nothing or only part of the work, so the loop counts what has arrived, up
    // to 4 * 2000 = 8000 items. A lost item would keep it from ending.
    while (ran < kThreads * kPerThread) {
        queue.RunPending();
        ran = 0;
        for (auto& s : seen)
            ran += int(s.size());
    }
    for (auto& p : producers)
        p.join();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(offMain, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t(kPerThread));
        // Order is promised per producer only; how the four sequences interleave is left open.
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(MainThreadQueue, WorkPostedWhileRunningWaitsForTheNextFrame) {
    TestWorld w;
    std::vector<std::string> order;
    w.mainThread.Post([&] {
        order.push_back("first");
        w.mainThread.Post([&] { order.push_back("posted by first"); });
    });
    w.Frames(1);
    EXPECT_THAT(order, ElementsAre("first"));
    w.Frames(1);
    EXPECT_THAT(order, ElementsAre("first", "posted by first"));
}

// The scene runs handed-over work before the frame's starts and updates.
struct FrameProbe : ComponentOf<FrameProbe> {
    static constexpr const char* kTypeName = "FrameProbe";
    std::vector<std::string>* order = nullptr;
    void Start() override { order->push_back("start"); }
    void Update() override { order->push_back("update"); }
};

TEST(MainThreadQueue, HandedOverWorkRunsAtTheStartOfTheFrame) {
    TestWorld w;
    std::vector<std::string> order;
    w.scene->CreateObject("probe").AddComponent<FrameProbe>().order = &order;
    // The join comes before the frame, so the work is surely queued when the frame begins.
    std::thread([&] { w.mainThread.Post([&] { order.push_back("work"); }); }).join();
    w.Frames(1);
    EXPECT_THAT(order, ElementsAre("work", "start", "update"));
}

} // namespace
} // namespace td::test
