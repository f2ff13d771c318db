// The tick against the drawn main window: what the user is doing in the window holds back a
// refresh of what the sync worker wrote, until they stop.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/cloud_state.h"
#include "app/main_view/kept_typing.h"
#include "app/main_window/tests/database_lock.h"
#include "app/main_window/tests/main_window_fixture.h"
#include "app/quitting.h"
#include "app/settings/settings.h"
#include "app/tick.h"
#include "base/sqlite.h"
#include "core/replica/replica.h"
#include "core/replica/transport/http_transport.h"
#include "tests/support/fake_sync_service.h"

namespace quenza {
namespace {

// The main window with a tick that is run by hand. No test here starts the tick's own timer, so
// advancing the clock moves only the window's delays and the quitting waits.
class TickWindowTest : public MainWindowTest {
public:
    // Order matters: the cloud state and the quitting handler are set up before the window opens,
    // while set_main and the tick need the window handle and view that open() provides. Tests add
    // their rows before calling this.
    void start(ui::WindowDecorations decorations = ui::WindowDecorations::Server) {
        app.set_global(CloudState { cloud::Cloud::offline(dir.file("tasks.sqlite3")) });
        // As the program does: quitting ends the app once what the window holds is stored.
        quitting = app::Quitting::install(app, [](ui::App& app) { app.quit(); });
        open(1, decorations);
        quitting->set_main(app, window_handle, view->downgrade(), "The Quenza");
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
    // Settling afterwards lets the work a tick has queued finish, so a check that follows sees the
    // outcome.
    void run_tick() {
        tick->run_once(app);
        settle();
    }
    bool shows_task(std::string_view title) { return titled(title) != nullptr; }
    // Opens the notes tab of `place` in the sidebar and types into the notes panel.
    void type_notes_of(std::string_view place, const char* text) {
        click_on(place);
        click_on("Notes");
        // The point is measured from the sidebar's current width, so it lands in the notes panel
        // and gives it the focus whatever that width is.
        click(q().sidebar_width_shown + 200, 140);
        type(text);
    }
    // The editor's own text, which can differ from the file while a write is being held.
    std::string notes_text() { return q().list_notes.read(app).value(); }

    bridge::BrowserSignIn browser { bridge::BrowserSignIn::Hooks {
        [](std::function<void()>) {}, [](const std::string&, std::function<void(bool)>) {} } };
    bridge::SignInBridge sign_in { browser };
    // Empty until start(), because a Tick needs a window and a view to be built with.
    std::optional<app::Tick> tick;
    std::shared_ptr<app::Quitting> quitting;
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
    // Two ticks, to show that the refresh is held for as long as the focus stays, not merely put
    // off by one tick.
    run_tick();
    run_tick();
    EXPECT_FALSE(shows_task("from the phone"));
    EXPECT_EQ(notes_text(), "shed key");

    // Shown but not focused, the notes no longer hold it back.
    click_on("Tasks");
    click_on("Notes");
    ASSERT_TRUE(q().notes_shown);
    // No new write is made: the request for a reread was still in the file after the held ticks,
    // so this tick acts on the same one.
    run_tick();
    EXPECT_TRUE(shows_task("from the phone"));
    EXPECT_EQ(notes_text(), "shed key");
}

// Each kind of remote write, made on a second device, pulled by this device's worker and posted
// to the main loop as the worker does: the window re-reads only the rows the worker noted, and
// what it keeps and draws must equal the file.
TEST_F(TickWindowTest, EachKindOfPulledWriteReachesTheDrawnListAsTheFileHoldsIt) {
    test_support::FakeSyncService service;
    // The account and its token are what both devices use: each cycle opens the replica for "42"
    // and talks to the service with "t42".
    service.add_account("42", "t42");
    const std::string here = dir.file("tasks.sqlite3");
    const std::string phone_path = dir.file("phone.sqlite3");
    auto phone = Store::open(phone_path).value();
    ASSERT_TRUE(replica::Replica::import_guest(phone_path, "42"));
    task("Buy milk", std::nullopt, store::ListChoice::Inbox);
    // Imported after "Buy milk" was added, so that the row belongs to the account and goes up with
    // the first cycle. The phone's file was imported empty and receives it from the service.
    ASSERT_TRUE(replica::Replica::import_guest(here, "42"));
    start();
    click_on("Inbox");

    // One full exchange with the service for one database file. An ASSERT returns from the lambda
    // alone and requires a void return type, which is why the helpers below that return a value
    // use EXPECT or ADD_FAILURE instead.
    auto cycle = [&](const std::string& path) {
        auto transport = sync::HttpTransport::create(service.origin(), "t42", std::chrono::seconds(5));
        ASSERT_TRUE(transport);
        auto handle = replica::Replica::open(path, "42");
        ASSERT_TRUE(handle) << handle.error().chain();
        auto done = handle->cycle(*transport);
        ASSERT_TRUE(done) << done.error().chain();
    };
    // A connection apart from the view's store, so the comparisons are made against the file and
    // not against the memory under test.
    auto file = base::sqlite::Connection::open(here).value();
    auto count = [&](const char* sql) {
        auto statement = file.prepare(sql).value();
        EXPECT_TRUE(statement.step().value());
        return statement.column_int64(0);
    };
    // Pulls on this device, then hands the refresh to the main loop from another thread. The row
    // note must exist before the refresh and be gone after it: the first shows there were noted
    // rows to reread, the second that the refresh used them up.
    auto pull_here = [&] {
        cycle(here);
        ASSERT_EQ(count("SELECT count(*) FROM sync_meta WHERE key='reconcile_rows'"), 1);
        auto weak = view->downgrade();
        std::thread([&] {
            app.post([&](ui::App& app) { app::refresh_after_sync(app, window_handle, weak); });
        }).join();
        settle();
        EXPECT_EQ(count("SELECT count(*) FROM sync_meta WHERE key='reconcile_rows'"), 0);
        // The whole lists are compared with a fresh read, so a row that the partial reread missed,
        // or one it kept after its deletion, fails the step even when its label is not checked.
        EXPECT_EQ(q().store.tasks(), Store::read_tasks(file).value());
        EXPECT_EQ(q().store.projects(), Store::read_projects(file).value());
        // Counts baseline rows whose visible revision differs or is missing. The left join gives
        // NULL for a missing one, and IS NOT treats NULL as a value; with <> such a row would drop
        // out of the count.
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

    // This device goes first so that "Buy milk" reaches the service, then the phone pulls it. The
    // phone's store holds its rows in memory and must reread them before the steps can look the
    // task up by title.
    cycle(here);
    cycle(phone_path);
    ASSERT_TRUE(phone.refresh_from_sync());
    // Filled by the step that creates the project and read by the later ones. The lambdas capture
    // it by reference, so they see the id although they are built before it exists.
    std::int64_t garden = 0;
    // `shown` and `gone` are labels to look for in the drawn window after the step; null skips
    // that check. The comparison with the file is made for every step.
    struct Step {
        const char* what;
        std::function<void()> edit;
        const char* shown;
        const char* gone;
    };
    // The steps build on each other and cannot be reordered. "Call mum" is created, completed,
    // then trashed; "Buy milk" is renamed, moved into the project, then lost with it.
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
              // Trashing and purging happen before a single phone cycle, so this device receives
              // the two as one pull.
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
        // The phone has to push its edit before this device pulls, otherwise there would be
        // nothing new to note.
        cycle(phone_path);
        pull_here();
        if (step.shown) {
            EXPECT_TRUE(labelled(step.shown)) << step.shown;
        }
        if (step.gone) {
            EXPECT_FALSE(labelled(step.gone)) << step.gone;
        }
    }
    // Neither task was deleted by name. Both were in the purged project and must have left the
    // store along with it.
    EXPECT_FALSE(titled("Dig"));
    EXPECT_FALSE(titled("Buy oat milk"));
}

// Typing, and an Enter on a draft, that met another process's lock: kept as typed while the lock
// lasts, and written by the first tick after it, which also clears the error line.
TEST(TickWindowLocked, WhatMetALockIsWrittenByTheFirstTickAfterIt) {
    // The empty TestBody makes the fixture a concrete class, so each case can build its own
    // database and window within one test. googletest does not run SetUp or TearDown on an object
    // made this way.
    struct Scene : TickWindowTest {
        void TestBody() override {}
    };
    // `query` is read before the edit, after a tick under the lock, and after the lock has gone.
    // The first two answers must be equal and the third must be `written`.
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
              // The 2 is the click count: a double click opens the task for editing.
              t.click_on("Water the plants", {}, 2);
              t.keys("cmd-a");
              t.type("feed the cat");
              t.keys("tab");
              t.type("twice");
              t.keys("cmd-enter");
              // The editor closes although the write failed, and the row is drawn with the typed
              // title, not with the one still in the file.
              EXPECT_FALSE(t.q().editing_task);
              EXPECT_TRUE(t.labelled("feed the cat"));
          },
          "SELECT title || '/' || notes FROM tasks WHERE title != 'Wash up'", "feed the cat/twice" },
        { "project notes",
          [](Scene& t) {
              t.type_notes_of("errands", "shed key");
              // Leaving the project and coming back reloads the panel. It has to show the text
              // being held, since the file still has the old notes.
              t.click_on("Now");
              t.click_on("errands");
              t.click_on("Notes");
              EXPECT_EQ(t.notes_text(), "shed key");
          },
          "SELECT notes FROM projects", "shed key" },
        { "Inbox notes",
          [](Scene& t) {
              t.type_notes_of("Inbox", "shed key");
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
              // Enter could not store the draft, so it stays open; the tick that writes it also
              // closes it, as checked at the end of the loop.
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
        // Taken only after the window is open and "Now" is showing, so the edit is the first thing
        // to meet it.
        DatabaseLock lock(file);
        c.edit(t);
        // This tick tries under the lock as well. It must leave the file alone, keep the typing
        // and leave the error line up.
        t.run_tick();
        EXPECT_EQ(stored(file, c.query), before);
        ASSERT_TRUE(t.q().error);
        EXPECT_EQ(*t.q().error, "Couldn\u2019t save: database is locked");

        lock.release();
        // The user does nothing between the release and this tick, so the write below can only be
        // the tick's.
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
    // The row is looked up by id because its title changes during the test.
    auto row = fmt::format("SELECT title || '/' || notes FROM tasks WHERE id = {}", id);
    {
        DatabaseLock lock(file);
        keys("cmd-a");
        type("feed the cat");
        keys("tab");
        type("twice");
        // Closes the editor with both fields unwritten. The lock is released at the end of this
        // block, before the tick runs.
        keys("cmd-enter");
    }
    run_tick();
    ASSERT_EQ(stored(file, row), "feed the cat/twice");
    // The tick stored title and notes together, so one undo brings back both: "feed the cat/twice"
    // becomes "Water the plants/", whose notes were empty. One redo then puts both back.
    keys("cmd-z");
    EXPECT_EQ(stored(file, row), "Water the plants/");
    keys("cmd-shift-z");
    EXPECT_EQ(stored(file, row), "feed the cat/twice");
}

// Quitting (Ctrl+Q, the main window's close, a signal) stores what the window still holds.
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
              // Enter is not pressed, so the draft is still open when the quit comes.
              t.keys("cmd-n");
              t.type("buy milk");
              t.keys("tab");
              t.type("two");
          },
          "SELECT title || '/' || notes FROM tasks WHERE title = 'buy milk'", "buy milk/two" },
        { "an empty new task",
          [](Scene& t) {
              t.keys("cmd-n");
              // A title of spaces counts as empty, and notes alone do not make a task: the count
              // stays at 1, the seeded row.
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
              // The lock lasts until the lambda returns. The typing was held back, but the quit
              // that follows finds the database free.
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
        t.keys("cmd-q");
        // No clock is advanced first: with nothing in the way, the app ends as soon as the typing
        // is stored.
        EXPECT_TRUE(t.platform.quit_requested());
        EXPECT_EQ(stored(t.dir.file("tasks.sqlite3"), c.query), c.stored_after);
    }
}

// Every way out while another process holds the database: the window stays, says it is saving
// and lets no key through; once the lock goes the typing is stored and the app ends.
TEST(TickWindowQuit, QuittingUnderALockSaysItIsSavingAndEndsOnceTheTypingIsStored) {
    struct Scene : TickWindowTest {
        void TestBody() override {}
    };
    // The title bar's own close button is tested with client decorations, where the window draws
    // its bar itself; the other ways out use server decorations.
    struct Case {
        const char* name;
        ui::WindowDecorations decorations;
        std::function<void(Scene&)> quit;
    };
    const Case cases[] = {
        { "Ctrl+Q", ui::WindowDecorations::Server, [](Scene& t) { t.keys("cmd-q"); } },
        { "Ctrl+W", ui::WindowDecorations::Server, [](Scene& t) { t.keys("cmd-w"); } },
        { "the window manager's close", ui::WindowDecorations::Server,
          [](Scene& t) {
              t.platform.last_window()->simulate_close();
              t.settle();
          } },
        { "the title bar's close button", ui::WindowDecorations::Client,
          [](Scene& t) { t.click_on("Close"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        auto id = t.task("Water the plants");
        t.start(c.decorations);
        t.click_on("Now");
        t.click_on("Water the plants", {}, 2);
        auto file = t.dir.file("tasks.sqlite3");
        auto title = fmt::format("SELECT title FROM tasks WHERE id = {}", id);
        // Taken after the editor has opened, so only the typing and the quit run into it.
        DatabaseLock lock(file);
        t.keys("cmd-a");
        t.type("feed the cat");
        c.quit(t);

        EXPECT_FALSE(t.platform.quit_requested());
        ASSERT_EQ(t.platform.windows().size(), 1u);
        EXPECT_TRUE(t.labelled("Saving\u2026"));
        EXPECT_EQ(t.platform.last_window()->title(), "The Quenza \u2014 Saving\u2026");
        t.shot("quit_saving");
        // This key must go nowhere. If it reached the editor, the title stored at the end would be
        // "feed the catx".
        t.type("x");
        // Three seconds is short of save_wait, so the app must still be waiting, with the old
        // title in the file.
        t.platform.advance_clock(std::chrono::seconds(3));
        t.settle();
        EXPECT_FALSE(t.platform.quit_requested());
        EXPECT_EQ(stored(file, title), "Water the plants");

        lock.release();
        // One retry interval after the release is enough. Quitting retries by itself, and no tick
        // is run in this test.
        t.platform.advance_clock(app::Quitting::retry_interval);
        t.settle();
        EXPECT_TRUE(t.platform.quit_requested());
        EXPECT_EQ(stored(file, title), "feed the cat");
        // The file beside the database is for typing that could not be stored, so none may remain
        // after a save that succeeded.
        EXPECT_FALSE(std::filesystem::exists(kept_typing_path(file)));
    }
}

// Reads the bytes unchanged, so that a file can be compared exactly or copied to another folder. A
// file that cannot be opened gives an empty string.
std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A lock held past the wait: the app ends all the same, and what it could not store is kept in
// a file beside the database that only the user can read. The next start stores it, says so
// in the window and removes the file.
TEST(TickWindowQuit, WhatALongLockKeepsFromTheDatabaseIsStoredByTheNextStart) {
    struct Scene : TickWindowTest {
        void TestBody() override {}
        // Both windows of a case use these rows, added in the same order to an empty database.
        // Kept typing names a task by its id, so the ids must match between the two.
        void seed_rows() {
            task("Water the plants");
            task("Wash up");
            project("errands");
        }
    };
    // `query` and `written` describe the database after the second start, and `reported` is the
    // line the window shows for that entry.
    struct Case {
        const char* name;
        std::function<void(Scene&)> edit;
        const char* query;
        const char* written;
        const char* reported;
    };
    const Case cases[] = {
        { "task title and notes, and a new task",
          [](Scene& t) {
              // The open edit and the new draft are both unsaved at the quit, so one file has to
              // carry three pieces of typing. The query sorts by id in a subquery to fix the order
              // in which group_concat joins the rows.
              t.click_on("Water the plants", {}, 2);
              t.keys("cmd-a");
              t.type("feed the cat");
              t.keys("tab");
              t.type("twice");
              t.keys("cmd-n");
              t.type("buy milk");
              t.keys("tab");
              t.type("two");
          },
          "SELECT group_concat(title || '/' || notes, ',') FROM (SELECT * FROM tasks ORDER BY id)",
          "feed the cat/twice,Wash up/,buy milk/two", "\u2022 a new task, \u201cbuy milk\u201d" },
        { "project notes",
          [](Scene& t) {
              t.type_notes_of("errands", "shed key");
          },
          "SELECT notes FROM projects", "shed key", "\u2022 the notes of \u201cerrands\u201d" },
        { "Inbox notes",
          [](Scene& t) {
              t.type_notes_of("Inbox", "shed key");
          },
          "SELECT notes FROM inbox_content", "shed key", "\u2022 the Inbox notes" },
        { "new project",
          [](Scene& t) {
              t.click_on("New project");
              t.type("garden");
          },
          "SELECT group_concat(title, ',') FROM projects", "errands,garden",
          "\u2022 a new project, \u201cgarden\u201d" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Carries the file's text out of the block, because the second Scene has a database folder
        // of its own.
        std::string kept;
        {
            Scene t;
            t.seed_rows();
            t.start();
            t.click_on("Now");
            auto file = t.dir.file("tasks.sqlite3");
            auto before = stored(file, c.query);
            DatabaseLock lock(file);
            c.edit(t);
            t.keys("cmd-q");
            // Moves the clock by the whole wait with the lock still held, so the app gives up on
            // the database and ends.
            t.platform.advance_clock(app::Quitting::save_wait);
            t.settle();
            ASSERT_TRUE(t.platform.quit_requested());
            EXPECT_EQ(stored(file, c.query), before);
            auto kept_file = kept_typing_path(file);
            struct stat info {};
            ASSERT_EQ(stat(kept_file.c_str(), &info), 0);
            // st_mode also holds the file type, so it is masked down to the permission bits. 0600
            // is read and write for the owner and nothing for anyone else.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            kept = file_text(kept_file);
        }

        // The next start, on the same rows with the lock gone.
        Scene next;
        next.seed_rows();
        auto file = next.dir.file("tasks.sqlite3");
        std::ofstream(kept_typing_path(file)) << kept;
        next.start();
        // A separate call after start(), because what was stored is reported in the window and so
        // needs an open view.
        app::store_kept_typing(next.app, next.window_handle, next.view->downgrade());
        next.settle();
        EXPECT_EQ(stored(file, c.query), c.written);
        EXPECT_TRUE(next.labelled("Saved what you typed before quitting"));
        EXPECT_TRUE(next.labelled(c.reported)) << c.reported;
        next.platform.advance_clock(std::chrono::milliseconds(500));
        next.settle();
        // The pointer difference is the index of the case, 0 to 3, which gives each screenshot its
        // own name without the spaces and commas of `name`.
        next.shot(fmt::format("kept_typing_stored_{}", &c - cases));
        EXPECT_FALSE(std::filesystem::exists(kept_typing_path(file)));
    }
}

// What the next start meets in the file: rows gone since, a database still held, a file it
// cannot read, text that looks like SQL. The start goes on in every case; the file stays when
// nothing or not all of it could be stored.
TEST(TickWindowQuit, TheNextStartStoresWhatItCanAndKeepsTheFileOtherwise) {
    struct Scene : TickWindowTest {
        void TestBody() override {}
    };
    struct Case {
        const char* name;
        // The file's text; none writes it with `typing`.
        std::optional<std::string> text;
        // Used when `text` is empty, and then written by keep_typing, so these cases go through
        // the program's own format.
        KeptTyping typing;
        bool locked;
        const char* query;
        std::optional<std::string> written;
        const char* reported;
        // True where the typing is still owed to the user: the database was held, or the file
        // could not be read. An entry whose task is gone does not keep the file, as no later start
        // could store it.
        bool file_stays;
    };
    // In the first case id 999 matches no row, yet the Inbox notes after it are stored: one lost
    // entry does not stop the rest. The last case is valid JSON, but 1.5 is refused as an id and
    // not cut down to 1, so task 1 keeps its title.
    const Case cases[] = {
        { "a task gone since",
          std::nullopt,
          { { KeptTyping::TaskTitle { 999, "lost" }, KeptTyping::InboxNotes { "shed key" } } },
          false,
          "SELECT notes FROM inbox_content",
          "shed key",
          "\u2022 the title of a task that no longer exists",
          false },
        { "text that reads as SQL",
          std::nullopt,
          { { KeptTyping::TaskTitle { 1, "x'); DROP TABLE tasks; --" } } },
          false,
          "SELECT title FROM tasks WHERE id = 1",
          "x'); DROP TABLE tasks; --",
          "Saved what you typed before quitting",
          false },
        { "the database still held",
          std::nullopt,
          { { KeptTyping::TaskTitle { 1, "feed the cat" } } },
          true,
          "SELECT title FROM tasks WHERE id = 1",
          "Water the plants",
          "Couldn\u2019t save what you typed before The Quenza last quit",
          true },
        { "a file that is not JSON",
          "{ \"version\": 1, \"entries\": [",
          {},
          false,
          "SELECT title FROM tasks WHERE id = 1",
          "Water the plants",
          "Couldn\u2019t save what you typed before The Quenza last quit",
          true },
        { "an id that is no row id",
          R"({"version":1,"entries":[{"kind":"task_title","task":1.5,"text":"feed the cat"}]})",
          {},
          false,
          "SELECT title FROM tasks WHERE id = 1",
          "Water the plants",
          "Couldn\u2019t save what you typed before The Quenza last quit",
          true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        t.task("Water the plants");
        auto file = t.dir.file("tasks.sqlite3");
        auto kept_file = kept_typing_path(file);
        if (c.text) {
            // Written by hand, since keep_typing would not produce the broken contents these cases
            // need.
            std::ofstream(kept_file) << *c.text;
        } else {
            ASSERT_TRUE(keep_typing(kept_file, c.typing));
        }
        t.start();
        // Optional so that only some cases hold the lock. It begins after start(), so the window
        // opens normally and only the storing of the file is blocked.
        std::optional<DatabaseLock> lock;
        if (c.locked) {
            lock.emplace(file);
        }
        app::store_kept_typing(t.app, t.window_handle, t.view->downgrade());
        t.settle();
        // Releases the lock before the database is read; on an empty optional this does nothing.
        lock.reset();
        EXPECT_EQ(stored(file, c.query), c.written);
        EXPECT_TRUE(t.labelled(c.reported)) << c.reported;
        EXPECT_EQ(std::filesystem::exists(kept_file), c.file_stays);
        if (c.text) {
            // A file that could not be understood must stay byte for byte as it was, since it may
            // be the only copy of what the user typed.
            EXPECT_EQ(file_text(kept_file), *c.text);
        }
    }
}

// A start that could not store the file, and a quit under a lock after it: the file keeps both,
// the earlier typing first, so that the later wins where both touch one field.
TEST_F(TickWindowTest, AQuitUnderALockAddsToWhatTheStartCouldNotStore) {
    auto id = task("Water the plants");
    auto file = dir.file("tasks.sqlite3");
    auto kept_file = kept_typing_path(file);
    ASSERT_TRUE(keep_typing(kept_file, { { KeptTyping::InboxNotes { "shed key" },
                                           KeptTyping::TaskTitle { id, "feed the cat" } } }));
    start();
    click_on("Now");
    // Held to the end of the test, so neither the start nor the quit can write to the database.
    DatabaseLock lock(file);
    app::store_kept_typing(app, window_handle, view->downgrade());
    settle();
    ASSERT_TRUE(std::filesystem::exists(kept_file));
    keys("escape");
    // The row still has its old title, because nothing from the file could be stored.
    click_on("Water the plants", {}, 2);
    keys("cmd-a");
    type("feed the dog");
    keys("cmd-q");
    // Once the wait is over, the quit turns to the file, which already holds two entries that it
    // must not overwrite.
    platform.advance_clock(app::Quitting::save_wait);
    settle();
    ASSERT_TRUE(platform.quit_requested());

    auto kept = read_kept_typing(kept_file);
    // The outer check is that reading succeeded, the inner one that there was kept typing to read.
    ASSERT_TRUE(kept && *kept);
    // Each entry becomes one string in file order, so that a single comparison covers content and
    // order. Kinds other than these two are passed over.
    std::vector<std::string> texts;
    for (const auto& entry : (*kept)->entries) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, KeptTyping::InboxNotes>) {
                    texts.push_back("inbox: " + e.notes);
                } else if constexpr (std::is_same_v<E, KeptTyping::TaskTitle>) {
                    texts.push_back(fmt::format("title of {}: {}", e.task, e.title));
                }
            },
            entry);
    }
    // Both titles for the same task stay, "cat" before "dog". Entries stored in this order leave
    // the later typing in the row.
    EXPECT_EQ(texts,
              (std::vector<std::string> { "inbox: shed key", fmt::format("title of {}: feed the cat", id),
                                          fmt::format("title of {}: feed the dog", id) }));
}

// Closing the main window ends the app, Settings with it, once the draft is stored: no process
// stays on the database without a main window.
TEST(TickWindowQuit, ClosingTheMainWindowWithSettingsOpenStoresTheDraftAndEndsTheApp) {
    struct Scene : TickWindowTest {
        void TestBody() override {}
    };
    // `close` is given the main window itself, because with Settings open a key sent through the
    // fixture need not go to the main window.
    struct Case {
        const char* name;
        std::function<void(ui::HeadlessWindow&)> close;
    };
    const Case cases[] = {
        { "Ctrl+W", [](ui::HeadlessWindow& main) { main.simulate_keystrokes("cmd-w"); } },
        { "the window manager's close", [](ui::HeadlessWindow& main) { main.simulate_close(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        t.start();
        // Must come before the first "cmd-,", which opens the Settings window in the lines below.
        settings::init(t.app, {});
        t.keys("cmd-,");
        ASSERT_EQ(t.platform.windows().size(), 2u);
        // Settings alone closes as before.
        t.keys("escape");
        ASSERT_EQ(t.platform.windows().size(), 1u);
        // Closing Settings leaves the main window open, so it must not count as quitting.
        EXPECT_FALSE(t.platform.quit_requested());

        t.keys("cmd-n");
        t.type("buy milk");
        t.keys("cmd-,");
        ASSERT_EQ(t.platform.windows().size(), 2u);
        // The main window was opened first and is at the front of the list; Settings comes after
        // it.
        c.close(*t.platform.windows().front());
        t.settle();
        EXPECT_TRUE(t.platform.quit_requested());
        // Exactly 1: a 0 would mean the draft was lost, a 2 that it was stored twice on the way
        // out.
        EXPECT_EQ(stored(t.dir.file("tasks.sqlite3"), "SELECT count(*) FROM tasks WHERE title = 'buy milk'"),
                  "1");
    }
}

} // namespace
} // namespace quenza
