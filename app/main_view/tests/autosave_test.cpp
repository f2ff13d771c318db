// Typing is in the database at once; the whole span of an editing session becomes one undo
// step when focus leaves, the view switches or a command runs; a killed process keeps it.

#include "app/main_view/tests/main_view_fixture.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/sqlite.h"

// Text is typed into a live view and read back through a second database connection, which shows
// what was committed rather than what the view holds in memory. Focusing a field opens a session
// in task_session or project_session, and closing it adds one entry to the store's undo stack,
// which the tests then undo. The last two tests work as a pair: the parent starts this same binary
// with a changed environment, the child types and kills itself, and the parent then opens the
// database file.
extern char** environ;

namespace quenza::test {
namespace {

class AutosaveTest : public MainViewTest {
public:
    // A new connection is opened for each call, so a write still inside an open transaction of the
    // view's store would not show up here. The SQL needs one ?1 parameter, and the first column of
    // the first row comes back as text.
    std::string stored(std::string_view sql, std::int64_t id) {
        auto connection = *base::sqlite::Connection::open(database());
        auto statement = *connection.prepare(sql);
        (void)statement.bind_all(id);
        (void)statement.step();
        return statement.column_text(0);
    }
    void edit(std::int64_t id) {
        act([&](Quenza& self, ui::Window& w, Cx& cx) { self.begin_edit(id, w, cx); });
    }
};

TEST_F(AutosaveTest, TypingIsStoredAtOnceAndBecomesOneUndoStepWhenFocusLeaves) {
    auto id = task("buy milk");
    open_view();
    edit(id);
    ASSERT_TRUE(window().is_focused(q().task_title.read(app).focus_handle));
    EXPECT_EQ(field_value(&Quenza::task_title), "buy milk");
    ASSERT_TRUE(q().task_session);
    type_into(&Quenza::task_title, " and eggs");
    EXPECT_EQ(stored("SELECT title FROM tasks WHERE id = ?1", id), "buy milk and eggs");
    retype(&Quenza::task_notes, "from the shop");
    EXPECT_EQ(stored("SELECT notes FROM tasks WHERE id = ?1", id), "from the shop");

    // The depth is read after both the title and the notes were changed, so the one step added
    // below covers both fields together.
    size_t steps = q().store.undo_stack().size();
    // Moving the focus to the list is all that ends the session here; no save is called.
    act([&](Quenza& self, ui::Window& w, Cx&) { self.list_focus.focus(w); });
    EXPECT_FALSE(q().task_session);
    EXPECT_EQ(q().store.undo_stack().size(), steps + 1);
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.undo(w, cx); });
    EXPECT_EQ(q().store.task(id)->title, "buy milk");
    EXPECT_EQ(stored("SELECT title FROM tasks WHERE id = ?1", id), "buy milk");
    // The open editor follows the store.
    EXPECT_EQ(field_value(&Quenza::task_title), "buy milk");
}

// Undo takes the newest step first: the first undo turns "second B" back into "second" and leaves
// "first A" alone, the second restores "first". With one shared session the first undo would
// revert both.
TEST_F(AutosaveTest, MovingTheEditorToAnotherTaskStartsItsOwnSession) {
    auto a = task("first");
    auto b = task("second");
    open_view();
    edit(a);
    type_into(&Quenza::task_title, " A");
    edit(b);
    type_into(&Quenza::task_title, " B");
    press_enter(&Quenza::task_title);
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.undo(w, cx); });
    EXPECT_EQ(q().store.task(b)->title, "second");
    EXPECT_EQ(q().store.task(a)->title, "first A");
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.undo(w, cx); });
    EXPECT_EQ(q().store.task(a)->title, "first");
}

TEST_F(AutosaveTest, ABlankTitleIsNeverWrittenButEmptyNotesAre) {
    auto id = task("keep me");
    // The notes start out filled, so the empty string read back below can only come from clearing
    // the field.
    ok(seed().autosave_task_notes(id, "some notes"));
    open_view();
    edit(id);
    retype(&Quenza::task_title, "   ");
    retype(&Quenza::task_notes, "");
    EXPECT_EQ(stored("SELECT title FROM tasks WHERE id = ?1", id), "keep me");
    EXPECT_EQ(stored("SELECT notes FROM tasks WHERE id = ?1", id), "");
    // The field keeps the three typed spaces although the store still has the old title.
    EXPECT_EQ(field_value(&Quenza::task_title), "   ");
}

TEST_F(AutosaveTest, SwitchingViewsEndsTheSession) {
    auto id = task("draft");
    open_view();
    edit(id);
    type_into(&Quenza::task_title, " two");
    // The focus is not moved first, so switching the view has to close the editor and the session
    // by itself.
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.select_scope({ ListKind::Inbox, {} }, w, cx); });
    EXPECT_FALSE(q().editing_task);
    EXPECT_FALSE(q().task_session);
    EXPECT_EQ(stored("SELECT title FROM tasks WHERE id = ?1", id), "draft two");
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.undo(w, cx); });
    EXPECT_EQ(q().store.task(id)->title, "draft");
}

TEST_F(AutosaveTest, NotesPaneSavesProjectAndInboxNotes) {
    auto p = project("Garden");
    open_view();
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_scope({ ListKind::Project, p }, w, cx);
        self.select_notes(w, cx);
    });
    act([&](Quenza& self, ui::Window& w, Cx&) { w.focus(self.list_notes.read(app).focus_handle); });
    ASSERT_TRUE(q().project_session);
    type_into(&Quenza::list_notes, "seeds");
    EXPECT_EQ(stored("SELECT notes FROM projects WHERE id = ?1", p), "seeds");
    EXPECT_EQ(q().notes_follow_frames, 2);
    act([&](Quenza& self, ui::Window& w, Cx&) { self.list_focus.focus(w); });
    EXPECT_FALSE(q().project_session);

    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.select_scope({ ListKind::Inbox, {} }, w, cx); });
    EXPECT_TRUE(q().notes_shown);
    EXPECT_EQ(field_value(&Quenza::list_notes), "") << "the Notes tab stays and shows the Inbox notes";
    type_into(&Quenza::list_notes, "inbox thoughts");
    // The Inbox has no project row; its notes are read from a table of their own, under id 1.
    EXPECT_EQ(stored("SELECT notes FROM inbox_content WHERE id = ?1", 1), "inbox thoughts");
}

// Run as a child process by the next test: types into a title, then dies without warning.
TEST_F(AutosaveTest, KilledWhileTypingChild) {
    // The variable is both the switch and the path: in a normal run it is unset and the test
    // skips.
    const char* path = std::getenv("QUENZA_KILL_TEST_DATABASE");
    if (!path) {
        GTEST_SKIP() << "runs only as the child of KilledWhileTypingKeepsWhatWasTyped";
    }
    auto store = *Store::open(path);
    auto handle = *app.open_window({});
    window_handle = handle;
    view.emplace(app.new_entity_in<Quenza>(
        window(), [&](ui::Window& w, Cx& cx) { return Quenza::create(std::move(store), w, cx); }));
    platform.run_until_parked();
    auto id = q().store.tasks().front().id;
    edit(id);
    type_into(&Quenza::task_title, " typed");
    // SIGKILL cannot be caught, so no destructor or exit handler runs, and the focus never leaves
    // the field. What the parent finds was written during typing.
    raise(SIGKILL);
}

TEST_F(AutosaveTest, KilledWhileTypingKeepsWhatWasTyped) {
    // The child inherits the variable, so this keeps it from starting another child if the filter
    // ever matches this test as well.
    if (std::getenv("QUENZA_KILL_TEST_DATABASE")) {
        GTEST_SKIP();
    }
    auto id = task("title");
    (void)id;
    start_over();
    std::string path = dir.file("tasks-0.sqlite3");
    std::string variable = "QUENZA_KILL_TEST_DATABASE=" + path;
    std::vector<char*> env;
    // Only pointers are copied; the strings stay in environ and in variable, which must outlive
    // the spawn. The list has to end with a null pointer.
    for (char** e = environ; *e; ++e) {
        env.push_back(*e);
    }
    env.push_back(variable.data());
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=AutosaveTest.KilledWhileTypingChild";
    char self_path[] = "/proc/self/exe";
    char* argv[] = { self_path, filter.data(), nullptr };
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self_path, nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that skipped or failed an assertion would exit normally and be caught here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was to be killed";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    auto connection = *base::sqlite::Connection::open(path);
    auto statement = *connection.prepare("SELECT title FROM tasks");
    ASSERT_TRUE(*statement.step());
    EXPECT_EQ(statement.column_text(0), "title typed");
}

} // namespace
} // namespace quenza::test
