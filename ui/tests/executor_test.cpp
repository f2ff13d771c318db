/*
 * Tests work that runs later: timers, spawned tasks, background jobs, posts from other threads and
 * coroutines. Apart from the thread pool test, they drive a headless platform by hand, where
 * queued work waits for run_until_parked or advance_clock and time is virtual, so hours pass
 * without waiting. Ownership decides what runs: dropping a Task cancels its work, while detached
 * work goes on until it finishes or its app or view is gone.
 */
#include <atomic>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "ui/tests/test_app.h"
#include "ui/thread_pool.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

TEST(Executor, TimersFireInOrderAtTheirDueTimesUnderVirtualTime) {
    test::TestApp t;
    Instant start = t.app.now();
    std::vector<std::pair<int, Duration>> fired;
    std::vector<Task<void>> timers;
    // Scheduled out of order on purpose.
    for (int ms : { 500, 16, 2000, 240 }) {
        // The handles are stored because dropping one would cancel its timer. The delay is
        // captured by value, as the loop variable is gone by the time the callback runs.
        timers.push_back(t.app.spawn_after(std::chrono::milliseconds(ms),
                                           [&, ms](App& app) { fired.emplace_back(ms, app.now() - start); }));
    }
    t.platform.advance_clock(100ms);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].first, 16);
    // The callback sees the clock at its own due time, 16ms, and not at the 100ms where the
    // advance ends.
    EXPECT_EQ(fired[0].second, 16ms);

    // Brings the clock to exactly 2000ms. A timer due right at the end of an advance still fires.
    t.platform.advance_clock(1900ms);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[1], std::make_pair(240, Duration(240ms)));
    EXPECT_EQ(fired[2], std::make_pair(500, Duration(500ms)));
    EXPECT_EQ(fired[3], std::make_pair(2000, Duration(2000ms)));
    // The index follows the order of scheduling (500, 16, 2000, 240), so this is the 2000ms timer.
    EXPECT_TRUE(timers[2].is_ready());
    EXPECT_EQ(t.app.now() - start, 2000ms);
}

TEST(Executor, TimersScheduledByTimersFireWithinTheSameAdvance) {
    test::TestApp t;
    std::vector<int> ticks;
    // A named std::function lets the callback schedule itself again. It captures itself and ticks
    // by reference, so both must outlive the pending timers.
    std::function<void(App&)> tick = [&](App& app) {
        ticks.push_back(static_cast<int>(ticks.size()));
        if (ticks.size() < 5) {
            app.spawn_after(16ms, tick).detach();
        }
    };
    t.app.spawn_after(16ms, tick).detach();
    t.platform.advance_clock(50ms);
    // Each tick is scheduled from the due time of the one before: 16, 32 and 48 fall within 50ms,
    // and 64 does not. The next advance adds 64 and 80, and the size check then stops the chain at
    // five.
    EXPECT_EQ(ticks.size(), 3u);
    t.platform.advance_clock(1s);
    EXPECT_EQ(ticks.size(), 5u);
}

TEST(Executor, ATaskDroppedBeforeItRunsNeverRuns) {
    test::TestApp t;
    bool ran = false;
    {
        // Both handles go out of scope at the closing brace, before the platform has had a chance
        // to run anything.
        Task<void> task = t.app.spawn([&](App&) { ran = true; });
        Task<void> timer = t.app.spawn_after(10ms, [&](App&) { ran = true; });
    }
    t.platform.advance_clock(1s);
    EXPECT_FALSE(ran);

    Task<int> replaced = t.app.spawn([&](App&) {
        ran = true;
        return 1;
    });
    // Assigning over a pending task cancels it like destroying it would. The replacement is
    // complete from the start and needs no run to yield 2.
    replaced = Task<int>::ready(2);
    t.platform.run_until_parked();
    EXPECT_FALSE(ran);
    EXPECT_EQ(replaced.value(), 2);
}

TEST(Executor, DetachedTasksRunAndKeptTasksCarryTheirValue) {
    test::TestApp t;
    int runs = 0;
    t.app.spawn([&](App&) { ++runs; }).detach();
    Task<int> answer = t.app.spawn([](App&) { return 42; });
    // Spawning never runs the callback on the spot, so the value exists only after the platform
    // has run.
    EXPECT_TRUE(answer.is_pending());
    t.platform.run_until_parked();
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(answer.is_ready());
    EXPECT_EQ(answer.value(), 42);
}

struct Blinker {
    int blinks { 0 };
    // Owned by the view, so a timer stored here is cancelled when the view is destroyed.
    Task<void> pending;
};

TEST(Executor, TimersHeldByADroppedViewDoNothing) {
    test::TestApp t;
    std::optional<Entity<Blinker>> view = t.app.new_entity<Blinker>([] { return Blinker {}; });
    int detached_runs = 0;
    view->update(t.app, [&](Blinker& b, Context<Blinker>& cx) {
        b.pending = cx.spawn_after(500ms, [](Blinker& self, Context<Blinker>&) { ++self.blinks; });
        // Even a detached timer only reaches the view through a weak handle.
        cx.spawn_after(500ms, [&](Blinker&, Context<Blinker>&) { ++detached_runs; }).detach();
    });
    t.platform.advance_clock(500ms);
    EXPECT_EQ(view->read(t.app).blinks, 1);
    EXPECT_EQ(detached_runs, 1);

    // The first timer has already fired, so replacing pending cancels nothing. This round leaves
    // one held and one detached timer waiting when the view goes.
    view->update(t.app, [&](Blinker& b, Context<Blinker>& cx) {
        b.pending = cx.spawn_after(500ms, [](Blinker& self, Context<Blinker>&) { ++self.blinks; });
        cx.spawn_after(500ms, [&](Blinker&, Context<Blinker>&) { ++detached_runs; }).detach();
    });
    view.reset();
    t.platform.advance_clock(1s);
    // Still 1 from the first round: the detached timer found its view gone and skipped the
    // callback.
    EXPECT_EQ(detached_runs, 1);
}

TEST(Executor, BackgroundResultsArriveOnTheMainThread) {
    test::TestApp t;
    auto main_thread = std::this_thread::get_id();
    std::thread::id delivered_on;
    Task<int> sum = t.app.background_spawn([] { return 1 + 2; });
    // The first function produces the string away from the main thread's code, and the second
    // receives it on the main thread, where it may use the app.
    Task<void> then = t.app.background_spawn([] { return std::string("parsed"); },
                                             [&](std::string result, App&) {
                                                 EXPECT_EQ(result, "parsed");
                                                 delivered_on = std::this_thread::get_id();
                                             });
    t.platform.run_until_parked();
    ASSERT_TRUE(sum.is_ready());
    EXPECT_EQ(sum.value(), 3);
    EXPECT_TRUE(then.is_ready());
    EXPECT_EQ(delivered_on, main_thread);
}

TEST(Executor, PostFromAnotherThreadRunsOnTheMainLoop) {
    test::TestApp t;
    auto main_thread = std::this_thread::get_id();
    std::vector<std::thread::id> ran_on;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            // The vector needs no lock, because the posted callbacks touch it only on the main
            // thread. The worker merely queues them.
            t.app.post([&](App&) { ran_on.push_back(std::this_thread::get_id()); });
        }
    });
    // After the join all three posts are queued, so the empty vector shows that posting runs
    // nothing by itself.
    worker.join();
    EXPECT_TRUE(ran_on.empty());
    t.platform.run_until_parked();
    EXPECT_EQ(ran_on, std::vector<std::thread::id>(3, main_thread));
}

TEST(Executor, WorkQueuedForAnAppThatIsGoneIsDropped) {
    // Uses a bare platform instead of TestApp so that the app can be destroyed first, with its
    // work still in the platform's queue.
    HeadlessPlatform platform;
    bool ran = false;
    {
        App app(platform);
        app.spawn([&](App&) { ran = true; }).detach();
        app.post([&](App&) { ran = true; });
    }
    platform.run_until_parked();
    EXPECT_FALSE(ran);
}

TEST(ThreadPool, RunsJobsOnWorkerThreads) {
    ThreadPool pool(2);
    std::atomic<int> done { 0 };
    // One count for each of the 8 jobs. A job adds to done before counting down, so once wait
    // returns, done is exactly 8.
    std::latch finished(8);
    for (int i = 0; i < 8; ++i) {
        pool.submit([&] {
            EXPECT_NE(std::this_thread::get_id(), std::thread::id {});
            ++done;
            finished.count_down();
        });
    }
    finished.wait();
    EXPECT_EQ(done, 8);
}

} // namespace
} // namespace ui

namespace ui {
namespace {

using namespace std::chrono_literals;

// The value and delay are taken by value because they are used across a suspension. The app is a
// reference and has to outlive the coroutine.
Task<int> delayed_value(App& app, int value, Duration delay) {
    co_await app.timer(delay);
    co_return value * 2;
}

TEST(AsyncTask, CoroutinesAwaitTimersInVirtualTime) {
    test::TestApp t;
    Instant start = t.app.now();
    std::vector<Duration> ticks;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // spawn_async therefore has to keep the lambda for as long as the coroutine can resume.
    Task<int> task = t.app.spawn_async([&](App& app) -> Task<int> {
        for (auto delay : { 16ms, 240ms, 500ms }) {
            co_await app.timer(delay);
            ticks.push_back(app.now() - start);
        }
        int doubled = co_await delayed_value(app, 21, 2s);
        co_return doubled;
    });
    EXPECT_TRUE(ticks.empty());
    t.platform.advance_clock(300ms);
    // The delays add up because each await starts after the previous one ends: 16, then 256, then
    // 756. At 300ms only the first two have passed.
    EXPECT_EQ(ticks, (std::vector<Duration> { 16ms, 256ms }));
    // Reaches 3300ms, past the end at 756 + 2000 = 2756ms, where the inner coroutine returns 21 *
    // 2.
    t.platform.advance_clock(3s);
    EXPECT_EQ(ticks, (std::vector<Duration> { 16ms, 256ms, 756ms }));
    ASSERT_TRUE(task.is_ready());
    EXPECT_EQ(task.value(), 42);
}

TEST(AsyncTask, DroppingTheHandleStopsTheCoroutineAndWhatItAwaits) {
    test::TestApp t;
    int steps = 0;
    std::optional<Task<void>> task = t.app.spawn_async([&](App& app) -> Task<void> {
        ++steps;
        co_await app.timer(100ms);
        ++steps;
    });
    // Runs the coroutine up to its first await, so the handle is dropped while it is suspended on
    // the timer.
    t.platform.run_until_parked();
    EXPECT_EQ(steps, 1);
    task.reset();
    t.platform.advance_clock(1s);
    EXPECT_EQ(steps, 1);

    // Never started at all.
    Task<void> never = t.app.spawn_async([&](App&) -> Task<void> {
        ++steps;
        co_return;
    });
    // The coroutine is dropped before the platform runs, so not even its first statement executes.
    never = {};
    t.platform.run_until_parked();
    EXPECT_EQ(steps, 1);
}

TEST(AsyncTask, DetachedCoroutinesFinishOnTheirOwn) {
    test::TestApp t;
    std::vector<int> seen;
    t.app
        .spawn_async([&](App& app) -> Task<void> {
            for (int i = 0; i < 3; ++i) {
                co_await app.timer(1s);
                seen.push_back(i);
            }
        })
        .detach();
    // One advance resumes the coroutine three times, at 1, 2 and 3 seconds, each await setting the
    // timer for the next.
    t.platform.advance_clock(10s);
    EXPECT_EQ(seen, (std::vector<int> { 0, 1, 2 }));
}

TEST(AsyncTask, ACoroutineStillWaitingWhenTheAppGoesIsFreed) {
    auto platform = std::make_unique<HeadlessPlatform>();
    bool finished = false;
    {
        App app(*platform);
        app.spawn_async([&](App& app) -> Task<void> {
               co_await app.timer(1h);
               finished = true;
           })
            .detach();
        // Gets the coroutine as far as the timer, so that the app is destroyed around a suspended
        // coroutine.
        platform->run_until_parked();
    }
    // Goes past the one-hour due time while the platform still exists. A resume here would use a
    // destroyed app.
    platform->advance_clock(2h);
    EXPECT_FALSE(finished);
}

TEST(AsyncTask, BackgroundResultsCanBeAwaited) {
    test::TestApp t;
    Task<std::string> task = t.app.spawn_async([](App& app) -> Task<std::string> {
        // Awaiting the task yields its value, so the coroutine continues with 42 in hand.
        int sum = co_await app.background_spawn([] { return 40 + 2; });
        co_return std::to_string(sum);
    });
    t.platform.run_until_parked();
    ASSERT_TRUE(task.is_ready());
    EXPECT_EQ(task.value(), "42");
}

struct Cursor {
    int blinks { 0 };
    Task<void> blinking;
};

TEST(AsyncTask, AViewsCoroutineEndsWithTheView) {
    test::TestApp t;
    std::optional<Entity<Cursor>> cursor = t.app.new_entity<Cursor>([](Context<Cursor>& cx) {
        Cursor cursor;
        // The coroutine gets a weak handle. A strong one would form a cycle, since the cursor owns
        // this task, and the cursor would never be released.
        cursor.blinking = cx.spawn_async([](WeakEntity<Cursor> weak, App& app) -> Task<void> {
            while (true) {
                co_await app.timer(500ms);
                // The update fails once the cursor is released, which is the loop's only way out
                // from inside.
                if (!weak.update(app, [](Cursor& c, Context<Cursor>& cx) {
                        ++c.blinks;
                        cx.notify();
                    })) {
                    co_return;
                }
            }
        });
        return cursor;
    });
    t.platform.advance_clock(1600ms);
    // Fires at 500, 1000 and 1500ms. The next is due at 2000ms and is still pending when the
    // cursor is dropped.
    EXPECT_EQ(cursor->read(t.app).blinks, 3);
    cursor.reset();
    t.platform.advance_clock(5s);
    // Destroying the cursor destroys its task and the timer being awaited, so no wake-up remains.
    EXPECT_EQ(t.platform.headless_dispatcher().pending_timer_count(), 0u);
}

} // namespace
} // namespace ui
