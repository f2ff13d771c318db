/*
 * Runs the main window's periodic step, by hand or on the test platform's clock, and checks what
 * it does to pings, kept preferences and its own lifetime. Tests write rows through the seed store
 * or a second connection to the same database file, then let a tick or a posted refresh bring the
 * effect to the view. Work queued on the app runs when the platform is run until parked, so checks
 * on the view come after that call. The view has to be open before a Tick is built, since the Tick
 * takes its window handle and the view.
 */
#include "app/tick.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "app/cloud_state.h"
#include "app/main_view/tests/main_view_fixture.h"
#include "app/preferences.h"
#include "base/sqlite.h"

namespace quenza::app {
namespace {

class TickTest : public test::MainViewTest {
public:
    // The global is in place before a test opens its view, and the offline cloud is built from the
    // same database file.
    TickTest() { app.set_global(CloudState { cloud::Cloud::offline(database()) }); }
    // Both hooks do nothing, so no browser is opened. `browser` is declared before `sign_in`
    // because members are built in that order and the second takes the first.
    bridge::BrowserSignIn browser { bridge::BrowserSignIn::Hooks {
        [](std::function<void()>) {}, [](const std::string&, std::function<void(bool)>) {} } };
    bridge::SignInBridge sign_in { browser };
};

TEST_F(TickTest, DuePingsFireOnceForEveryDueTask) {
    // run_once takes no time argument, so the pings are placed around the real clock. The one an
    // hour ahead cannot become due during a slow run.
    auto now = static_cast<std::int64_t>(std::time(nullptr));
    auto due = task("due");
    auto also_due = task("also due");
    auto later = task("later");
    ok(seed().ping_many({ due }, now - 60));
    ok(seed().ping_many({ also_due }, now - 5));
    ok(seed().ping_many({ later }, now + 3600));
    open_view();
    Tick tick(database(), window_handle, *view, sign_in);
    EXPECT_TRUE(tick.run_once(app));
    platform.run_until_parked();
    EXPECT_TRUE(task_named("due").pinged);
    EXPECT_TRUE(task_named("also due").pinged);
    EXPECT_FALSE(task_named("later").pinged);
}

TEST_F(TickTest, OnlyOpenTasksInLiveProjectsAreDue) {
    // is_ping_due is handed the time, so a fixed number will do. Each ping is set one second
    // before it, which leaves the state of the task and its project to decide.
    const std::int64_t now = 1'000'000;
    auto live = project("Live");
    auto trashed = project("Trashed");
    struct Case {
        const char* title;
        std::optional<std::int64_t> project;
        bool complete;
        bool trash;
        bool due;
    };
    const Case cases[] = {
        { "inbox", std::nullopt, false, false, true },
        { "in live project", live, false, false, true },
        { "in trashed project", trashed, false, false, false },
        { "completed", std::nullopt, true, false, false },
        { "trashed", std::nullopt, false, true, false },
    };
    std::vector<std::int64_t> ids;
    for (const Case& c : cases) {
        auto id = task(c.title, c.project);
        ok(seed().ping_many({ id }, now - 1));
        if (c.complete) {
            ok(seed().toggle_many({ id }));
        }
        if (c.trash) {
            ok(seed().delete_many({ id }));
        }
        ids.push_back(id);
    }
    // Trashed after the loop, because the task inside has to be created while the project is still
    // live.
    ok(seed().delete_project(trashed));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const store::Task* t = seed().task(ids[i]);
        // Completed and trashed tasks are still found by id, so the rule has to turn them down
        // itself; it cannot rely on their absence.
        ASSERT_TRUE(t);
        EXPECT_EQ(is_ping_due(seed(), *t, now), cases[i].due) << cases[i].title;
    }
}

// The worker's "store changed" reaches the view through the main loop at once; no tick runs.
TEST_F(TickTest, AStoreChangePostedByTheWorkerIsPickedUpWithoutATick) {
    open_view();
    {
        auto worker = base::sqlite::Connection::open(database()).value();
        ASSERT_TRUE(worker.execute("INSERT INTO tasks(title) VALUES('from the phone');"
                                   "INSERT INTO sync_meta VALUES('needs_reconcile','1') "
                                   "ON CONFLICT(key) DO UPDATE SET value='1'"));
    }
    auto shown = [&] {
        return std::ranges::any_of(q().store.tasks(),
                                   [](const store::Task& t) { return t.title == "from the phone"; });
    };
    // Running all pending work first shows that the row does not arrive by itself, so the refresh
    // posted below must be what brings it.
    platform.run_until_parked();
    ASSERT_FALSE(shown());

    auto weak = view->downgrade();
    // The thread only queues the refresh, which runs on the main loop. Joining first ensures it is
    // queued before the loop is run, and `weak` outlives both.
    std::thread([&] {
        app.post([&](ui::App& app) { refresh_after_sync(app, window_handle, weak); });
    }).join();
    platform.run_until_parked();
    EXPECT_TRUE(shown());
}

// The view switch's write met another process's lock and was kept; the next tick writes it.
TEST_F(TickTest, WritesThePreferencesKeptByAWriteThatMetALock) {
    open_view();
    app.set_global(*Preferences::open(database()));
    auto other = *base::sqlite::Connection::open(database());
    ok(other.execute("BEGIN EXCLUSIVE"));
    EXPECT_FALSE(app.global<Preferences>().set_value("navigation.view", "next,now").has_value());
    // The rollback frees the lock and writes nothing, so the value read below can only come from
    // the tick.
    ok(other.execute("ROLLBACK"));
    Tick tick(database(), window_handle, *view, sign_in);
    EXPECT_TRUE(tick.run_once(app));
    auto stored = *other.prepare("SELECT value FROM preferences WHERE key = 'navigation.view'");
    ASSERT_TRUE(*stored.step());
    EXPECT_EQ(stored.column_text(0), "next,now");
}

TEST_F(TickTest, EndsOnceTheMainWindowIsGone) {
    open_view();
    Tick tick(database(), window_handle, *view, sign_in);
    int settings_refreshed = 0;
    auto refresh = [&](ui::App&) { ++settings_refreshed; };
    EXPECT_TRUE(tick.run_once(app, refresh));
    window().remove_window();
    platform.run_until_parked();
    EXPECT_FALSE(tick.run_once(app, refresh));
    // The callback runs on both calls, including the one that finds the main window gone and
    // returns false.
    EXPECT_EQ(settings_refreshed, 2);
}

TEST_F(TickTest, TicksEverySecondUntilTheWindowCloses) {
    auto now = static_cast<std::int64_t>(std::time(nullptr));
    open_view();
    Tick::start(app, Tick(database(), window_handle, *view, sign_in));
    act([&](Quenza& q, ui::Window&, Cx&) {
        auto id = q.store.create_with_notes("soon", "", std::nullopt, store::ListChoice::Now);
        ASSERT_TRUE(id);
        // The ping is already overdue when set, so only the interval delays it: nothing at 500 ms,
        // fired by 1100 ms.
        ASSERT_TRUE(q.store.ping_many({ *id }, now - 1));
    });
    platform.advance_clock(std::chrono::milliseconds(500));
    platform.run_until_parked();
    EXPECT_FALSE(task_named("soon").pinged);
    platform.advance_clock(std::chrono::milliseconds(600));
    platform.run_until_parked();
    EXPECT_TRUE(task_named("soon").pinged);
    window().remove_window();
    platform.run_until_parked();
    // Three further intervals pass with the window gone; a tick that was still scheduled would run
    // here.
    platform.advance_clock(std::chrono::seconds(3));
    platform.run_until_parked();
}

} // namespace
} // namespace quenza::app
