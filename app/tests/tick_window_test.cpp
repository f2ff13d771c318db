// The tick against the drawn main window: what the user is doing in the window holds back a
// refresh of what the sync worker wrote, until they stop.

#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "app/cloud_state.h"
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

} // namespace
} // namespace quenza
