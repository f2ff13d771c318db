// The tick against the drawn main window: what the user is doing in the window holds back a
// refresh of what the sync worker wrote, until they stop.

#include <algorithm>

#include <gtest/gtest.h>

#include "app/cloud_state.h"
#include "app/main_window/tests/main_window_fixture.h"
#include "app/tick.h"
#include "base/sqlite.h"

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

} // namespace
} // namespace quenza
