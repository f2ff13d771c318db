// New-task drafts and title edits typed into the real main window: a draft always stands where
// the user types and what is typed is stored, and a title blank by the store's rule (Unicode
// white space) is never handed to the store.

#include "app/main_window/tests/database_lock.h"
#include "app/main_window/tests/main_window_fixture.h"

namespace quenza {
namespace {

TEST_F(MainWindowTest, ANewTaskStartedInTheArchiveWithARowSelectedIsShownAndStored) {
    auto done = task("Filed tax return");
    ASSERT_TRUE(seed->toggle_many({ done }));
    task("Walk the dog");
    open();
    click_on("Archive");
    ASSERT_EQ(q().list_kind.kind, ListKind::Archive);
    click_on("Filed tax return");
    ASSERT_EQ(q().selected_tasks, std::vector<TaskId> { done });

    keys("space");
    EXPECT_EQ(q().list_kind.kind, ListKind::Now);
    type("buy milk");
    // The draft card was laid out in the list the user now sees.
    ASSERT_TRUE(q().draft_bounds->has_value());
    EXPECT_GT((*q().draft_bounds)->origin.y, 52);
    EXPECT_LT((*q().draft_bounds)->origin.y, 560);
    shot("draft-from-archive@1x");

    keys("enter");
    const store::Task* created = titled("buy milk");
    ASSERT_TRUE(created);
    EXPECT_FALSE(created->completed);
    EXPECT_EQ(created->list, store::ListChoice::Now);
    EXPECT_TRUE(labelled("buy milk"));
    EXPECT_FALSE(q().error);
}

// U+00A0, U+3000 and U+2003 are white space to the store, which refuses such a title.
const char* const blank_titles[] = { "\u00a0", "\u3000", " \u2003 " };

TEST_F(MainWindowTest, ADraftWithAUnicodeBlankTitleClosesQuietly) {
    task("Walk the dog");
    open();
    click_on("Now");
    for (const char* blank : blank_titles) {
        SCOPED_TRACE(blank);
        keys("cmd-n");
        ASSERT_TRUE(q().new_task_open);
        platform.last_window()->simulate_text_input(blank);
        settle();
        keys("enter");
        EXPECT_FALSE(q().new_task_open);
        EXPECT_FALSE(q().error);
        EXPECT_EQ(q().store.tasks().size(), 1u);
    }
}

TEST_F(MainWindowTest, ACardTitleBlankedWithUnicodeSpaceIsNotSavedAndTheCardStillCloses) {
    auto id = task("Walk the dog");
    open();
    click_on("Now");
    for (const char* blank : blank_titles) {
        SCOPED_TRACE(blank);
        click_on("Walk the dog", {}, 2);
        ASSERT_EQ(q().editing_task, id);
        keys("cmd-a");
        platform.last_window()->simulate_text_input(blank);
        settle();
        EXPECT_FALSE(q().error);
        EXPECT_EQ(q().store.task(id)->title, "Walk the dog");
        // A click beside the rows closes the card.
        click(q().sidebar_width_shown + 200, 500);
        EXPECT_FALSE(q().editing_task);
        EXPECT_EQ(q().store.task(id)->title, "Walk the dog");
    }
}

TEST_F(MainWindowTest, UndoingANewProjectWhileItIsShownFallsBackToNow) {
    task("Walk the dog");
    open();
    click_on("New project");
    ASSERT_TRUE(q().new_project_open);
    type("errands");
    keys("enter");
    ASSERT_EQ(q().list_kind.kind, ListKind::Project);
    EXPECT_EQ(view_title(q(), ListKind::Project, q().list_kind.project), "errands");
    keys("cmd-z");
    EXPECT_EQ(q().list_kind.kind, ListKind::Now);
    EXPECT_TRUE(labelled("Walk the dog", true));
}

// A full list, the cursor moved to its last row (Alt+Down) and a draft opened after it (Space):
// the list scrolls to the draft, so what is typed is seen, at both scales; and it follows as
// the draft's notes grow past the bottom.
TEST(MainWindowDraftInView, ADraftBelowTheVisibleRowsIsScrolledIntoView) {
    struct Scene : MainWindowTest {
        void TestBody() override {}
    };
    for (float scale : { 1.0F, 2.0F }) {
        SCOPED_TRACE(scale);
        Scene t;
        for (int i = 0; i < 40; ++i) {
            t.task(fmt::format("Task {}", i));
        }
        t.open(scale);
        t.click_on("Now");
        t.keys("alt-down");
        t.keys("space");
        ASSERT_TRUE(t.q().new_task_open);
        t.type("seen");
        t.platform.advance_clock(std::chrono::milliseconds(400));
        t.settle();
        auto in_view = [&] {
            const std::optional<ui::Bounds<float>>& card = *t.q().draft_bounds;
            if (!card) {
                return false;
            }
            ui::Bounds<ui::Pixels> viewport = t.q().list_scroll.bounds();
            return card->origin.y >= viewport.origin.y.value &&
                   card->origin.y + card->size.height <=
                       viewport.origin.y.value + viewport.size.height.value + 0.5F;
        };
        EXPECT_TRUE(in_view());
        t.shot(fmt::format("draft-in-view@{}x", static_cast<int>(scale)));
        t.keys("tab");
        for (int line = 0; line < 6; ++line) {
            t.type("note");
            t.keys("enter");
        }
        t.platform.advance_clock(std::chrono::milliseconds(400));
        t.settle();
        EXPECT_TRUE(in_view());
        t.keys("escape");
    }
}

// Adding several tasks in a row with Ctrl+N: each press keeps the draft typed before it, in the
// order typed, from the top of the list or after the selected row; a blank draft is replaced.
TEST_F(MainWindowTest, NewTaskOverATypedDraftAddsItAndOpensTheNextDraftAfterIt) {
    task("Walk the dog");
    task("Feed the cat");
    open();
    click_on("Now");
    // From the top of the list, and after a selected row.
    for (const char* start : { "", "Walk the dog" }) {
        SCOPED_TRACE(start);
        if (*start) {
            click_on(start);
        }
        keys("cmd-n");
        type(*start ? "after one" : "top one");
        keys("cmd-n");
        ASSERT_TRUE(q().new_task_open);
        EXPECT_EQ(q().new_task_title.read(app).value(), "");
        type(*start ? "after two" : "top two");
        keys("cmd-n");
        type(*start ? "after three" : "top three");
        keys("enter");
        EXPECT_FALSE(q().new_task_open);
        EXPECT_FALSE(q().error);
    }
    EXPECT_EQ(drawn_list(),
              (std::vector<std::string> { "top one", "top two", "top three", "Feed the cat", "Walk the dog",
                                          "after one", "after two", "after three" }));
    EXPECT_EQ(q().store.tasks().size(), 8u);

    // A blank draft is replaced, not stored.
    keys("cmd-n");
    keys("cmd-n");
    EXPECT_TRUE(q().new_task_open);
    EXPECT_FALSE(q().error);
    EXPECT_EQ(q().store.tasks().size(), 8u);
}

TEST_F(MainWindowTest, NewTaskOverADraftThatCannotBeStoredKeepsIt) {
    task("Walk the dog");
    open();
    click_on("Now");
    keys("cmd-n");
    type("buy milk");
    {
        DatabaseLock lock(dir.file("tasks.sqlite3"));
        keys("cmd-n");
        ASSERT_TRUE(q().new_task_open);
        EXPECT_EQ(q().new_task_title.read(app).value(), "buy milk");
        EXPECT_TRUE(q().error);
        EXPECT_EQ(q().store.tasks().size(), 1u);
    }
    keys("enter");
    EXPECT_TRUE(titled("buy milk"));
    EXPECT_FALSE(q().new_task_open);
    EXPECT_FALSE(q().error);
}

// "+" pressed again while a name is typed into the project-name row keeps that project.
TEST_F(MainWindowTest, TheAddProjectButtonOverATypedNameAddsThatProjectFirst) {
    project("Home");
    open();
    click_on("New project");
    type("errands");
    click_on("New project");
    ASSERT_TRUE(q().new_project_open);
    EXPECT_EQ(q().project_name.read(app).value(), "");
    type("garden");
    keys("enter");
    std::vector<std::string> titles;
    for (const Project& p : q().store.active_projects()) {
        titles.push_back(p.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "Home", "errands", "garden" }));
    EXPECT_EQ(view_title(q(), q().list_kind.kind, q().list_kind.project), "garden");

    // A name that cannot be stored stays in its row.
    click_on("New project");
    type("shed");
    {
        DatabaseLock lock(dir.file("tasks.sqlite3"));
        click_on("New project");
        ASSERT_TRUE(q().new_project_open);
        EXPECT_EQ(q().project_name.read(app).value(), "shed");
        EXPECT_TRUE(q().error);
    }
    keys("enter");
    EXPECT_FALSE(q().new_project_open);
    EXPECT_EQ(q().store.active_projects().size(), 4u);
}

} // namespace
} // namespace quenza
