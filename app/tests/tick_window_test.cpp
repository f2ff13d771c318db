// The tick against the drawn main window: what the user is doing in the window holds back a
// refresh of what the sync worker wrote, until they stop.

#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "app/cloud_state.h"
#include "app/main_window/tests/database_lock.h"
#include "app/main_window/tests/main_window_fixture.h"
#include "app/tick.h"
#include "base/sqlite.h"
#include "core/replica/replica.h"
#include "core/replica/transport/http_transport.h"
#include "tests/support/fake_sync_service.h"

namespace quenza {
namespace {

class TickWindowTest : public MainWindowTest {
public:
    void start() {
        app.set_global(CloudState { cloud::Cloud::offline(dir.file("tasks.sqlite3")) });
        open();
        tick.emplace(dir.file("tasks.sqlite3"), window_handle, *view, sign_in);
    }
    // What the worker does after a pull: a row in the file and the flag that asks for a reread.
    void write_from_worker(std::string_view title) {
        auto worker = base::sqlite::Connection::open(dir.file("tasks.sqlite3")).value();
        ASSERT_TRUE(worker.execute(fmt::format("INSERT INTO tasks(title) VALUES('{}');"
                                               "INSERT INTO sync_meta VALUES('needs_reconcile','1') "
                                               "ON CONFLICT(key) DO UPDATE SET value='1'",
                                               title)));
    }
    void run_tick() {
        tick->run_once(app);
        settle();
    }
    bool shows_task(std::string_view title) { return titled(title) != nullptr; }
    std::string notes_text() { return q().list_notes.read(app).value(); }

    bridge::BrowserSignIn browser { bridge::BrowserSignIn::Hooks {
        [](std::function<void()>) {}, [](const std::string&, std::function<void(bool)>) {} } };
    bridge::SignInBridge sign_in { browser };
    std::optional<app::Tick> tick;
};

TEST_F(TickWindowTest, TypingInTheNotesPaneHoldsBackARefresh) {
    task("Buy milk", std::nullopt, store::ListChoice::Inbox);
    start();
    click_on("Inbox");
    click_on("Notes");
    ASSERT_TRUE(q().notes_shown);
    float sidebar = q().sidebar_width_shown;
    click(sidebar + 200, 140);
    type("shed key");

    // Past every short guard (a slide, a closing editor), so only the focused notes hold it.
    platform.advance_clock(std::chrono::milliseconds(300));
    write_from_worker("from the phone");
    run_tick();
    run_tick();
    EXPECT_FALSE(shows_task("from the phone"));
    EXPECT_EQ(notes_text(), "shed key");

    // Shown but not focused, the notes no longer hold it back.
    click_on("Tasks");
    click_on("Notes");
    ASSERT_TRUE(q().notes_shown);
    run_tick();
    EXPECT_TRUE(shows_task("from the phone"));
    EXPECT_EQ(notes_text(), "shed key");
}

// Each kind of remote write, made on a second device, pulled by this device's worker and posted
// to the main loop as the worker does: the window re-reads only the rows the worker noted, and
// what it keeps and draws must equal the file.
TEST_F(TickWindowTest, EachKindOfPulledWriteReachesTheDrawnListAsTheFileHoldsIt) {
    test_support::FakeSyncService service;
    service.add_account("42", "t42");
    const std::string here = dir.file("tasks.sqlite3");
    const std::string phone_path = dir.file("phone.sqlite3");
    auto phone = Store::open(phone_path).value();
    ASSERT_TRUE(replica::Replica::import_guest(phone_path, "42"));
    task("Buy milk", std::nullopt, store::ListChoice::Inbox);
    ASSERT_TRUE(replica::Replica::import_guest(here, "42"));
    start();
    click_on("Inbox");

    auto cycle = [&](const std::string& path) {
        auto transport = sync::HttpTransport::create(service.origin(), "t42", std::chrono::seconds(5));
        ASSERT_TRUE(transport);
        auto handle = replica::Replica::open(path, "42");
        ASSERT_TRUE(handle) << handle.error().chain();
        auto done = handle->cycle(*transport);
        ASSERT_TRUE(done) << done.error().chain();
    };
    auto file = base::sqlite::Connection::open(here).value();
    auto count = [&](const char* sql) {
        auto statement = file.prepare(sql).value();
        EXPECT_TRUE(statement.step().value());
        return statement.column_int64(0);
    };
    auto pull_here = [&] {
        cycle(here);
        ASSERT_EQ(count("SELECT count(*) FROM sync_meta WHERE key='reconcile_rows'"), 1);
        auto weak = view->downgrade();
        std::thread([&] {
            app.post([&](ui::App& app) { app::refresh_after_sync(app, window_handle, weak); });
        }).join();
        settle();
        EXPECT_EQ(count("SELECT count(*) FROM sync_meta WHERE key='reconcile_rows'"), 0);
        EXPECT_EQ(q().store.tasks(), Store::read_tasks(file).value());
        EXPECT_EQ(q().store.projects(), Store::read_projects(file).value());
        EXPECT_EQ(count("SELECT count(*) FROM sync_baseline b LEFT JOIN sync_visible v USING(kind,sync_id) "
                        "WHERE v.revision IS NOT b.revision"),
                  0);
    };
    auto phone_task = [&](std::string_view title) {
        for (const auto& t : phone.tasks()) {
            if (t.title == title) {
                return t.id;
            }
        }
        ADD_FAILURE() << title;
        return std::int64_t { 0 };
    };

    cycle(here);
    cycle(phone_path);
    ASSERT_TRUE(phone.refresh_from_sync());
    std::int64_t garden = 0;
    struct Step {
        const char* what;
        std::function<void()> edit;
        const char* shown;
        const char* gone;
    };
    const Step steps[] = {
        { "created",
          [&] {
              ASSERT_TRUE(phone.create_with_notes("Call mum", "", std::nullopt, store::ListChoice::Inbox));
          },
          "Call mum", nullptr },
        { "renamed", [&] { ASSERT_TRUE(phone.autosave_task_title(phone_task("Buy milk"), "Buy oat milk")); },
          "Buy oat milk", "Buy milk" },
        { "completed", [&] { ASSERT_TRUE(phone.toggle_many({ phone_task("Call mum") })); }, nullptr,
          nullptr },
        { "project with a task",
          [&] {
              garden = phone.create_subproject("Garden", std::nullopt).value();
              ASSERT_TRUE(phone.create_with_notes("Dig", "", garden, store::ListChoice::Inbox));
          },
          nullptr, nullptr },
        { "moved into the project",
          [&] { ASSERT_TRUE(phone.move_to_project_many({ phone_task("Buy oat milk") }, garden)); }, nullptr,
          nullptr },
        { "trashed", [&] { ASSERT_TRUE(phone.delete_many({ phone_task("Call mum") })); }, nullptr,
          "Call mum" },
        { "project purged",
          [&] {
              ASSERT_TRUE(phone.delete_project(garden));
              ASSERT_TRUE(phone.purge_trash({}, { garden }));
          },
          nullptr, nullptr },
        { "created again",
          [&] { ASSERT_TRUE(phone.create_with_notes("Water", "", std::nullopt, store::ListChoice::Inbox)); },
          "Water", nullptr },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        cycle(phone_path);
        pull_here();
        if (step.shown) {
            EXPECT_TRUE(labelled(step.shown)) << step.shown;
        }
        if (step.gone) {
            EXPECT_FALSE(labelled(step.gone)) << step.gone;
        }
    }
    EXPECT_FALSE(titled("Dig"));
    EXPECT_FALSE(titled("Buy oat milk"));
}

// Typing, and an Enter on a draft, that met another process's lock: kept as typed while the lock
// lasts, and written by the first tick after it, which also clears the error line.
TEST(TickWindowLocked, WhatMetALockIsWrittenByTheFirstTickAfterIt) {
    struct Scene : TickWindowTest {
        void TestBody() override {}
    };
    struct Case {
        const char* name;
        // Under the lock: what the user does.
        std::function<void(Scene&)> edit;
        // What the file should hold once the edit is written.
        const char* query;
        const char* written;
    };
    const Case cases[] = {
        { "task title and notes",
          [](Scene& t) {
              t.click_on("Water the plants", {}, 2);
              t.keys("cmd-a");
              t.type("feed the cat");
              t.keys("tab");
              t.type("twice");
              t.keys("cmd-enter");
              EXPECT_FALSE(t.q().editing_task);
              EXPECT_TRUE(t.labelled("feed the cat"));
          },
          "SELECT title || '/' || notes FROM tasks WHERE title != 'Wash up'", "feed the cat/twice" },
        { "project notes",
          [](Scene& t) {
              t.click_on("errands");
              t.click_on("Notes");
              t.click(t.q().sidebar_width_shown + 200, 140);
              t.type("shed key");
              t.click_on("Now");
              t.click_on("errands");
              t.click_on("Notes");
              EXPECT_EQ(t.notes_text(), "shed key");
          },
          "SELECT notes FROM projects", "shed key" },
        { "Inbox notes",
          [](Scene& t) {
              t.click_on("Inbox");
              t.click_on("Notes");
              t.click(t.q().sidebar_width_shown + 200, 140);
              t.type("shed key");
              t.click_on("Tasks");
              t.click_on("Notes");
              EXPECT_EQ(t.notes_text(), "shed key");
          },
          "SELECT notes FROM inbox_content", "shed key" },
        { "new task",
          [](Scene& t) {
              t.keys("cmd-n");
              t.type("buy milk");
              t.keys("enter");
              EXPECT_TRUE(t.q().new_task_open);
          },
          "SELECT title FROM tasks WHERE title = 'buy milk'", "buy milk" },
        { "new project",
          [](Scene& t) {
              t.click_on("New project");
              t.type("garden");
              t.keys("enter");
              EXPECT_TRUE(t.q().new_project_open);
          },
          "SELECT title FROM projects WHERE title = 'garden'", "garden" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        t.task("Water the plants");
        t.task("Wash up");
        t.project("errands");
        t.start();
        t.click_on("Now");
        auto file = t.dir.file("tasks.sqlite3");
        auto before = stored(file, c.query);
        DatabaseLock lock(file);
        c.edit(t);
        t.run_tick();
        EXPECT_EQ(stored(file, c.query), before);
        ASSERT_TRUE(t.q().error);
        EXPECT_EQ(*t.q().error, "Couldn\u2019t save: database is locked");

        lock.release();
        t.run_tick();
        EXPECT_EQ(stored(file, c.query), c.written);
        EXPECT_FALSE(t.q().error);
        EXPECT_FALSE(t.q().new_task_open || t.q().new_project_open);
    }
}

TEST_F(TickWindowTest, UndoAfterTheTickWroteLockedTypingRestoresTheTaskInOneStep) {
    auto id = task("Water the plants");
    start();
    click_on("Now");
    click_on("Water the plants", {}, 2);
    auto file = dir.file("tasks.sqlite3");
    auto row = fmt::format("SELECT title || '/' || notes FROM tasks WHERE id = {}", id);
    {
        DatabaseLock lock(file);
        keys("cmd-a");
        type("feed the cat");
        keys("tab");
        type("twice");
        keys("cmd-enter");
    }
    run_tick();
    ASSERT_EQ(stored(file, row), "feed the cat/twice");
    keys("cmd-z");
    EXPECT_EQ(stored(file, row), "Water the plants/");
    keys("cmd-shift-z");
    EXPECT_EQ(stored(file, row), "feed the cat/twice");
}

// Quitting (Ctrl+Q, the window's close, a signal) stores what the window still holds.
TEST(TickWindowQuit, QuittingStoresADraftAndTypingALockKept) {
    struct Scene : TickWindowTest {
        void TestBody() override {}
    };
    struct Case {
        const char* name;
        std::function<void(Scene&)> edit;
        const char* query;
        std::optional<std::string> stored_after;
    };
    const Case cases[] = {
        { "a new task with notes",
          [](Scene& t) {
              t.keys("cmd-n");
              t.type("buy milk");
              t.keys("tab");
              t.type("two");
          },
          "SELECT title || '/' || notes FROM tasks WHERE title = 'buy milk'", "buy milk/two" },
        { "an empty new task",
          [](Scene& t) {
              t.keys("cmd-n");
              t.type("   ");
              t.keys("tab");
              t.type("two");
          },
          "SELECT count(*) FROM tasks", "1" },
        { "a new project's name",
          [](Scene& t) {
              t.click_on("New project");
              t.type("garden");
          },
          "SELECT title FROM projects", "garden" },
        { "a title typed under a lock gone since",
          [](Scene& t) {
              t.click_on("Water the plants", {}, 2);
              DatabaseLock lock(t.dir.file("tasks.sqlite3"));
              t.keys("cmd-a");
              t.type("feed the cat");
          },
          "SELECT title FROM tasks", "feed the cat" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        t.task("Water the plants");
        t.start();
        t.click_on("Now");
        c.edit(t);
        app::write_before_quit(t.app, t.view->downgrade());
        EXPECT_EQ(stored(t.dir.file("tasks.sqlite3"), c.query), c.stored_after);
    }
}

} // namespace
} // namespace quenza
