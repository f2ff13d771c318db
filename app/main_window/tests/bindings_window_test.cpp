// Every default key binding pressed in the real main window, in the context it belongs to, with
// the effect of the action it must run: a binding moved to another action fails its row.

#include <set>

#include "app/actions.h"
#include "app/main_window/tests/main_window_fixture.h"

namespace quenza {
namespace {

// One fresh window per binding, so no case leans on what another left behind.
class BindingBench : public MainWindowTest {
public:
    // The table test builds this class itself instead of through TEST_F, so the pure virtual
    // TestBody needs a body. The framework runs no SetUp for such an object: its state comes from
    // construction and fill().
    void TestBody() override {}

    // Tasks A to D in Now, shown top to bottom, D with a link in its notes; N in Next; the
    // project Work with one task in Next.
    void fill() {
        work = project("Work");
        // The two tasks in Next stay out of Now, which is why the cmd-a row expects 4 selected
        // tasks and not 6.
        task("Plan the week", work, store::ListChoice::Next);
        next_task = task("N", std::nullopt, store::ListChoice::Next);
        // A new task lands on top of its list, so D is made first and A last to give the order A,
        // B, C, D.
        d = *seed->create_with_notes("D", "see https://example.com/d", std::nullopt, store::ListChoice::Now);
        c = task("C");
        b = task("B");
        a = task("A");
        // These handlers only raise a flag, which lets the cmd-q and cmd-h rows see that the
        // action ran while the test goes on.
        app.on_action<actions::Quit>([this](const actions::Quit&, ui::App&) { quit = true; });
        app.on_action<actions::Hide>([this](const actions::Hide&, ui::App&) { hidden = true; });
        open();
        // Rows without a setup start from here, in Now; the scope-switching rows count their step
        // from it.
        click_on("Now");
    }
    std::vector<TaskId> rows() {
        std::vector<TaskId> ids;
        for (const Task* task : q().visible_tasks()) {
            ids.push_back(task->id);
        }
        return ids;
    }
    // A set, so the checks do not depend on the order in which tasks were selected.
    std::set<TaskId> selected() { return { q().selected_tasks.begin(), q().selected_tasks.end() }; }
    // The id must be in the store, as there is no null check. A trashed task still is, so the
    // delete rows can read its deleted flag.
    const Task& at(TaskId id) { return *q().store.task(id); }
    void click_tab(const char* label) {
        auto tab = labelled(label, true);
        // A failed assertion leaves only this helper; the calling setup goes on, so it has to
        // check the result itself.
        ASSERT_TRUE(tab) << label;
        click(tab->origin.x + tab->size.width / 2, tab->origin.y + tab->size.height / 2);
    }

    // Zero until fill() stores the real ids.
    TaskId a { 0 }, b { 0 }, c { 0 }, d { 0 }, next_task { 0 };
    ProjectId work { 0 };
    bool quit { false };
    bool hidden { false };
};

// The setup may be null; the check runs after the keys have been pressed. Both get the bench
// because each row has its own.
struct Case {
    const char* keys;
    std::function<void(BindingBench&)> setup;
    std::function<void(BindingBench&)> check;
};

// B is second of four, so there is a row on both sides: up reaches A, down reaches C, and alt-down
// reaches D, which plain down would not.
void click_b(BindingBench& t) {
    t.click_on("B");
}
// A selected, then C added with Command: anchor and cursor on C.
void a_and_c(BindingBench& t) {
    t.click_on("A");
    t.click_on("C", { .platform = true });
}

TEST(DefaultBindings, EachKeyRunsItsActionInTheMainWindow) {
    // A key may have two rows when its context decides the action: cmd-enter saves a draft in one
    // and opens a task's link in the other. The alt-up row starts from C, where plain up would
    // stop at B, so only a jump to the first row gives A.
    const Case cases[] = {
        { "cmd-n", nullptr, [](BindingBench& t) { EXPECT_TRUE(t.q().new_task_open); } },
        { "space", click_b,
          [](BindingBench& t) {
              EXPECT_TRUE(t.q().new_task_open);
              // The draft remembers the selected task it was opened from.
              EXPECT_EQ(t.q().draft_after, t.b);
          } },
        { "cmd-k", click_b, [](BindingBench& t) { EXPECT_TRUE(t.at(t.b).completed); } },
        { "cmd-enter",
          [](BindingBench& t) {
              t.keys("cmd-n");
              t.type("x");
          },
          [](BindingBench& t) {
              EXPECT_TRUE(t.titled("x"));
              EXPECT_FALSE(t.q().new_task_open);
          } },
        { "escape", click_b, [](BindingBench& t) { EXPECT_TRUE(t.q().selected_tasks.empty()); } },
        { "enter", click_b, [](BindingBench& t) { EXPECT_EQ(t.q().editing_task, t.b); } },
        { "cmd-enter", [](BindingBench& t) { t.click_on("D"); },
          [](BindingBench& t) {
              // The whole list is compared, so opening the link twice would fail as well.
              EXPECT_EQ(t.platform.opened_urls(), std::vector<std::string> { "https://example.com/d" });
          } },
        { "s", click_b, [](BindingBench& t) { EXPECT_TRUE(t.at(t.b).started); } },
        { "f", click_b, [](BindingBench& t) { EXPECT_TRUE(t.at(t.b).flagged); } },
        { "p", click_b, [](BindingBench& t) { EXPECT_TRUE(t.at(t.b).pinged); } },
        { "e", click_b, [](BindingBench& t) { EXPECT_EQ(t.at(t.b).list, store::ListChoice::Next); } },
        { "o",
          [](BindingBench& t) {
              // The move to Now needs a task that is not there yet, hence N from Next.
              t.click_on("Next");
              t.click_on("N");
          },
          [](BindingBench& t) { EXPECT_EQ(t.at(t.next_task).list, store::ListChoice::Now); } },
        { "backspace", click_b, [](BindingBench& t) { EXPECT_TRUE(t.at(t.b).deleted); } },
        { "cmd-backspace", click_b, [](BindingBench& t) { EXPECT_TRUE(t.at(t.b).deleted); } },
        { "delete", click_b, [](BindingBench& t) { EXPECT_TRUE(t.at(t.b).deleted); } },
        { "cmd-z",
          [](BindingBench& t) {
              // Undo needs something to take back, so B is trashed first.
              t.click_on("B");
              t.keys("backspace");
          },
          [](BindingBench& t) { EXPECT_FALSE(t.at(t.b).deleted); } },
        { "cmd-shift-z",
          [](BindingBench& t) {
              // B is trashed and restored here, so a working redo must trash it again.
              t.click_on("B");
              t.keys("backspace cmd-z");
          },
          [](BindingBench& t) { EXPECT_TRUE(t.at(t.b).deleted); } },
        { "cmd-a", click_b, [](BindingBench& t) { EXPECT_EQ(t.q().selected_tasks.size(), 4u); } },
        { "shift-down", a_and_c,
          [](BindingBench& t) {
              // The range from the anchor C to D replaces the old selection, so A drops out.
              EXPECT_EQ(t.selected(), (std::set<TaskId> { t.c, t.d }));
          } },
        { "shift-up", a_and_c,
          [](BindingBench& t) {
              EXPECT_EQ(t.selected(), (std::set<TaskId> { t.b, t.c }));
          } },
        { "cmd-shift-down", a_and_c,
          [](BindingBench& t) {
              // Unlike shift-down, this adds the range to the selection, and A stays.
              EXPECT_EQ(t.selected(), (std::set<TaskId> { t.a, t.c, t.d }));
          } },
        { "cmd-shift-up", a_and_c,
          [](BindingBench& t) {
              EXPECT_EQ(t.selected(), (std::set<TaskId> { t.a, t.b, t.c }));
          } },
        { "cmd-up", [](BindingBench& t) { t.click_on("C"); },
          [](BindingBench& t) {
              // C goes from third place to second, past B; cmd-down on B reaches the same order
              // from the other side.
              EXPECT_EQ(t.rows(), (std::vector<TaskId> { t.a, t.c, t.b, t.d }));
          } },
        { "cmd-down", click_b,
          [](BindingBench& t) {
              EXPECT_EQ(t.rows(), (std::vector<TaskId> { t.a, t.c, t.b, t.d }));
          } },
        { "down", click_b, [](BindingBench& t) { EXPECT_EQ(t.q().cursor, t.c); } },
        { "up", click_b, [](BindingBench& t) { EXPECT_EQ(t.q().cursor, t.a); } },
        { "tab", click_b, [](BindingBench& t) { EXPECT_EQ(t.q().cursor, t.c); } },
        { "shift-tab", click_b, [](BindingBench& t) { EXPECT_EQ(t.q().cursor, t.a); } },
        { "alt-up", [](BindingBench& t) { t.click_on("C"); },
          [](BindingBench& t) { EXPECT_EQ(t.q().cursor, t.a); } },
        { "alt-down", click_b, [](BindingBench& t) { EXPECT_EQ(t.q().cursor, t.d); } },
        { "cmd-pagedown", [](BindingBench& t) { t.click_on("Work"); },
          [](BindingBench& t) { EXPECT_EQ(t.q().list, ListChoice::Next); } },
        { "cmd-pageup",
          [](BindingBench& t) {
              t.click_on("Work");
              t.click_tab("Next");
              // If the tab click had no effect, the list would already be Now and the check would
              // pass without the key doing anything.
              ASSERT_EQ(t.q().list, ListChoice::Next);
          },
          [](BindingBench& t) { EXPECT_EQ(t.q().list, ListChoice::Now); } },
        { "cmd-shift-pagedown", nullptr,
          [](BindingBench& t) {
              // The expected neighbour is taken from the sidebar's own order, so the row holds
              // when scopes are added or rearranged.
              auto scopes = t.q().sidebar_scopes();
              auto now = std::ranges::find(scopes, Scope { View { ListKind::Now } });
              ASSERT_NE(now, scopes.end());
              // Now must not be the last scope, or the next line would read past the end.
              ASSERT_NE(now + 1, scopes.end());
              EXPECT_EQ(t.q().list_kind, *(now + 1));
          } },
        { "cmd-shift-pageup", nullptr,
          [](BindingBench& t) {
              auto scopes = t.q().sidebar_scopes();
              auto now = std::ranges::find(scopes, Scope { View { ListKind::Now } });
              ASSERT_NE(now, scopes.end());
              // Now must not be the first scope, since the step back needs one before it.
              ASSERT_NE(now, scopes.begin());
              EXPECT_EQ(t.q().list_kind, *(now - 1));
          } },
        { "cmd-q", nullptr, [](BindingBench& t) { EXPECT_TRUE(t.quit); } },
        { "cmd-h", nullptr, [](BindingBench& t) { EXPECT_TRUE(t.hidden); } },
        { "cmd-w", nullptr, [](BindingBench& t) { EXPECT_TRUE(t.app.windows().empty()); } },
    };
    // A default binding added without a row here breaks the count. Only the numbers are compared,
    // not the keys, and the rows still run after a mismatch.
    EXPECT_EQ(std::size(cases), app::default_bindings().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Built anew in each round and destroyed at its end, window and store included.
        auto bench = std::make_unique<BindingBench>();
        bench->fill();
        // Calling an empty std::function throws, so rows with a null setup skip it.
        if (c.setup) {
            c.setup(*bench);
        }
        bench->platform.last_window()->simulate_keystrokes(c.keys);
        bench->platform.run_until_parked();
        // After cmd-w no window is left to settle; the other rows settle before their check reads
        // the state.
        if (!bench->app.windows().empty()) {
            bench->settle();
        }
        c.check(*bench);
    }
}

} // namespace
} // namespace quenza
