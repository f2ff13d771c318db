/*
 * Drives a LoopDispatcher by hand from the test's own thread, which is its main thread: queued
 * work and due timers run inside run_ready, which returns the time of the next timer or nothing.
 */
#include "ui/platform/loop_dispatcher.h"

#include <atomic>
#include <latch>

#include <gtest/gtest.h>

namespace ui {
namespace {

using namespace std::chrono_literals;

TEST(LoopDispatcher, WorkPostedFromOtherThreadsWakesTheLoopAndRunsOnIt) {
    std::atomic<int> wakes { 0 };
    LoopDispatcher dispatcher([&] { ++wakes; }, 2);
    std::vector<int> ran;
    std::latch posted(1);
    dispatcher.dispatch_background([&] {
        dispatcher.dispatch_on_main([&] {
            EXPECT_TRUE(dispatcher.is_main_thread());
            ran.push_back(1);
        });
        posted.count_down();
    });
    // Waits until the work is queued, so that run_ready below is sure to find it.
    posted.wait();
    EXPECT_GE(wakes.load(), 1);
    EXPECT_FALSE(dispatcher.run_ready());
    EXPECT_EQ(ran, std::vector<int> { 1 });
}

TEST(LoopDispatcher, TimersReportWhenTheLoopMustWakeAgain) {
    LoopDispatcher dispatcher({}, 1);
    bool fired = false;
    Instant before = dispatcher.now();
    dispatcher.dispatch_after(1h, [&] { fired = true; });
    bool immediate = false;
    dispatcher.dispatch_after(0ms, [&] { immediate = true; });
    auto next = dispatcher.run_ready();
    EXPECT_TRUE(immediate);
    EXPECT_FALSE(fired);
    ASSERT_TRUE(next);
    // Only a lower bound, because the timer was set slightly after before was read.
    EXPECT_GE(*next, before + 1h);
}

} // namespace
} // namespace ui
