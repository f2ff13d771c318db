// The README's tables of field keys, row by row, pressed in the real main window: the app's
// fields move between a task's title, its notes and the list instead of indenting, and its notes
// edit as fields of several lines. A row without a check here, or a check whose row is gone, fails
// too, so the README cannot promise a key nobody pressed.

#include <functional>
#include <map>

#include "app/main_window/tests/main_window_fixture.h"
#include "tests/support/readme_keys.h"

namespace quenza {
namespace {

using Field = ui::Entity<TextField> Quenza::*;

// Alpha, Beta and Gamma in Now, drawn Gamma, Beta, Alpha; Beta has two lines of notes. A project
// Home.
class FieldKeys : public MainWindowTest {
public:
    // gtest declares TestBody pure virtual, so this empty one lets the fixture be created as a
    // plain object, outside TEST_F; the checks are passed in from the tests below.
    void TestBody() override {}

    // Beta sits between two neighbours, so leaving its card forwards or backwards has a row to
    // land on: Alpha below it, Gamma above. The seeding comes before open(), and the window is
    // left on Now, where the checks begin.
    void fill() {
        alpha = task("Alpha");
        beta = *seed->create_with_notes("Beta", notes, std::nullopt, store::ListChoice::Now);
        gamma = task("Gamma");
        home = project("Home");
        open();
        click_on("Now");
    }
    // Beta's card, its title focused with the caret at its end.
    void open_beta() {
        // The 2 is the click count: a double click opens the card, where a single one would select
        // the row. The ASSERT lines return from this helper alone, and gtest allows them just in
        // functions that return void.
        click_on("Beta", {}, 2);
        ASSERT_EQ(q().editing_task, beta);
        // The card has opened to its full height.
        platform.advance_clock(std::chrono::milliseconds(300));
        settle();
        ASSERT_TRUE(focused(&Quenza::task_title));
    }
    // Beta's card with the caret in its notes after "lin".
    void in_beta_notes() {
        open_beta();
        // Tab leads from the title into the notes. Going to the start first makes the place
        // certain wherever the caret lands on entry; three steps right then put it at byte 3,
        // which later checks count on.
        keys("tab cmd-home right right right");
        ASSERT_TRUE(focused(&Quenza::task_notes));
    }
    // Leaves the name typed but not yet confirmed, so the caller chooses the key that ends it.
    void new_project_named(const char* name) {
        click_on("New project");
        ASSERT_TRUE(q().new_project_open);
        type(name);
    }
    // The notes pane of the Inbox or of Home, focused, with "ab" typed at its end.
    void in_pane_notes(const char* view) {
        click_on(view);
        click_on("Notes");
        ASSERT_TRUE(q().notes_shown);
        // Opening the pane is not relied on to focus it: this click, 200 px right of the sidebar,
        // puts the caret in its text.
        click(q().sidebar_width_shown + 200, 140);
        ASSERT_TRUE(focused(&Quenza::list_notes));
        type("ab");
    }
    // A pointer to member picks the field, so the same helpers serve title, notes, draft, project
    // name and pane alike. It is read anew on each call, so a check sees the state after its last
    // key.
    const TextField& field(Field f) { return (q().*f).read(app); }
    bool focused(Field f) { return window().is_focused(field(f).focus_handle); }
    // Byte offsets of the active selection; a bare caret has equal start and end, such as { 4, 4 }
    // after "Beta".
    velloc::ByteRange range(Field f) { return field(f).selections.active().range; }
    // A lone caret counts as one, so 2 means that a second was added.
    size_t cursors(Field f) { return field(f).selections.all().size(); }
    // Where the byte `offset` of a field is drawn, in window coordinates.
    ui::Point<ui::Pixels> point_at(Field f, size_t offset) {
        // The range covers a single byte, which is a whole character as the notes are ASCII. With
        // the notes above, offset 14 is the "e" of "line" on the second line.
        auto rects = field(f).range_to_rects({ offset, offset + 1 });
        EXPECT_FALSE(rects.empty());
        // EXPECT_FALSE records the failure and carries on, so this return is what keeps front()
        // from being called on an empty list.
        if (rects.empty()) {
            return {};
        }
        // One pixel in from the left edge and halfway down, so the point is within the character
        // and close to the caret position before it.
        return { ui::px(rects.front().origin.x.value + 1),
                 ui::px(rects.front().origin.y.value + rects.front().size.height.value / 2) };
    }
    // Sends the modifiers as an event of their own before the press and clears them after it, so
    // that later clicks and keys in the same check don't run with them still held.
    void press_with(ui::Modifiers modifiers, const std::function<void(ui::HeadlessWindow&)>& press) {
        auto* w = platform.last_window();
        w->simulate_event(ui::ModifiersChangedEvent { modifiers });
        press(*w);
        w->simulate_event(ui::ModifiersChangedEvent {});
        settle();
    }

    // The checks count bytes in this text: the first line is bytes 0 to 7, the break is 8, and the
    // second line starts at 9 with two spaces. A change here moves the offsets 3, 9, 13 and 14
    // used below.
    static constexpr const char* notes = "line one\n  line two";
    TaskId alpha { 0 }, beta { 0 }, gamma { 0 };
    ProjectId home { 0 };
};

using Check = std::function<void(FieldKeys&)>;

// Ties the shared README checker to this fixture: `place` says which table is meant, each map key
// is the text of a row, and fill() sets the scene.
void check_rows(std::string_view place, const std::map<std::string, Check>& checks) {
    test_support::check_readme_rows<FieldKeys>(place, checks, [](FieldKeys& t) { t.fill(); });
}

TEST(ReadmeFieldKeys, TheAppsFieldsDoWhatTheReadmeSays) {
    // A std::map is ordered by key, not as written here, so no check may lean on the one above it.
    // What the README calls Ctrl is written cmd- in the key strings.
    const std::map<std::string, Check> checks = {
        { "Tab, or Down at the end of a task's title",
          [](FieldKeys& t) {
              t.open_beta();
              t.keys("tab");
              EXPECT_TRUE(t.focused(&Quenza::task_notes));
              // Home puts the caret at 0, so the first Down has somewhere to go within the title,
              // to byte 4; the next Down, from the end, is the one that leaves.
              t.keys("shift-tab home down");
              EXPECT_TRUE(t.focused(&Quenza::task_title)) << "Down goes to the end of the title first";
              t.keys("down");
              EXPECT_TRUE(t.focused(&Quenza::task_notes));
              EXPECT_EQ(t.field(&Quenza::task_notes).value(), FieldKeys::notes);
              // The same step is then tried in a new task, whose title and notes are separate
              // fields from the card's.
              t.keys("escape cmd-n");
              t.type("new");
              t.keys("tab");
              EXPECT_TRUE(t.focused(&Quenza::new_task_notes));
          } },
        { "Shift+Tab, or Up at the start of a task's notes",
          [](FieldKeys& t) {
              t.in_beta_notes();
              t.keys("shift-tab");
              EXPECT_TRUE(t.focused(&Quenza::task_title));
              // Shift+Tab worked from byte 3, but Up leaves the notes just from their start, hence
              // the move there first.
              t.keys("tab cmd-home up");
              EXPECT_TRUE(t.focused(&Quenza::task_title));
          } },
        { "Up, Down in a task's title",
          [](FieldKeys& t) {
              t.open_beta();
              // Left takes the caret from 4 to 3, so Up has a visible effect in going to 0; below,
              // Right goes to 1 before Down goes to 4.
              t.keys("left up");
              EXPECT_EQ(t.range(&Quenza::task_title), (velloc::ByteRange { 0, 0 }));
              t.keys("right down");
              EXPECT_EQ(t.range(&Quenza::task_title), (velloc::ByteRange { 4, 4 }));
              EXPECT_TRUE(t.focused(&Quenza::task_title));
          } },
        { "Tab in a task's notes, Shift+Tab in its title",
          [](FieldKeys& t) {
              t.in_beta_notes();
              t.keys("tab");
              // Read from the store, not the field, because the card has closed: a tab character
              // typed into the notes would show up here.
              EXPECT_EQ(t.q().store.task(t.beta)->notes, FieldKeys::notes) << "Tab went into the notes";
              EXPECT_FALSE(t.q().editing_task);
              EXPECT_TRUE(t.window().is_focused(t.q().list_focus));
              EXPECT_EQ(t.q().cursor, t.alpha);
              t.open_beta();
              t.keys("shift-tab");
              EXPECT_EQ(t.q().store.task(t.beta)->title, "Beta");
              EXPECT_FALSE(t.q().editing_task);
              EXPECT_EQ(t.q().cursor, t.gamma);
          } },
        { "Enter in a task's title",
          [](FieldKeys& t) {
              t.open_beta();
              t.keys("enter");
              EXPECT_FALSE(t.q().editing_task);
              t.keys("cmd-n");
              t.type("delta");
              t.keys("enter");
              EXPECT_FALSE(t.q().new_task_open);
              EXPECT_TRUE(t.titled("delta"));
          } },
        { "Enter, Tab, Shift+Tab in a project's name",
          [](FieldKeys& t) {
              for (const char* key : { "enter", "tab", "shift-tab" }) {
                  SCOPED_TRACE(key);
                  // The key is part of the name, so each round looks for its own project and can't
                  // be satisfied by one from an earlier round.
                  std::string name = fmt::format("garden {}", key);
                  t.new_project_named(name.c_str());
                  t.keys(key);
                  EXPECT_FALSE(t.q().new_project_open);
                  EXPECT_TRUE(std::ranges::any_of(t.q().store.active_projects(),
                                                  [&](const Project& p) { return p.title == name; }));
              }
          } },
        { "Tab, Shift+Tab in the notes of the Inbox or a project",
          [](FieldKeys& t) {
              for (const char* view : { "Inbox", "Home" }) {
                  for (const char* key : { "tab", "shift-tab" }) {
                      SCOPED_TRACE(fmt::format("{} in {}", key, view));
                      t.in_pane_notes(view);
                      // Taken after "ab" is typed and just before the key, so the comparison holds
                      // whatever the pane contained, and an indent or a lost character would fail
                      // it.
                      std::string typed = t.field(&Quenza::list_notes).value();
                      t.keys(key);
                      EXPECT_TRUE(t.window().is_focused(t.q().list_focus));
                      EXPECT_EQ(t.field(&Quenza::list_notes).value(), typed);
                      t.click_on("Now");
                  }
              }
          } },
        { "Ctrl+], Ctrl+[ in any of them",
          [](FieldKeys& t) {
              // Pairs each field with the steps that put the caret in it, so one loop can try the
              // same keys everywhere.
              struct Place {
                  const char* name;
                  Field field;
                  std::function<void(FieldKeys&)> enter;
              };
              const Place places[] = {
                  { "a task's title", &Quenza::task_title, [](FieldKeys& t) { t.open_beta(); } },
                  { "a task's notes", &Quenza::task_notes, [](FieldKeys& t) { t.in_beta_notes(); } },
                  { "a new task's title", &Quenza::new_task_title,
                    [](FieldKeys& t) {
                        t.keys("cmd-n");
                        t.type("new");
                    } },
                  { "a new task's notes", &Quenza::new_task_notes,
                    [](FieldKeys& t) {
                        t.keys("cmd-n");
                        t.type("new");
                        // The two spaces give the line an indent, so that an outdent would have
                        // something to remove.
                        t.keys("tab space space");
                        t.type("x");
                    } },
                  { "a project's name", &Quenza::project_name,
                    [](FieldKeys& t) { t.new_project_named("garden"); } },
                  { "the notes pane", &Quenza::list_notes, [](FieldKeys& t) { t.in_pane_notes("Home"); } },
              };
              for (const Place& place : places) {
                  SCOPED_TRACE(place.name);
                  place.enter(t);
                  std::string text = t.field(place.field).value();
                  velloc::ByteRange caret = t.range(place.field);
                  // If these keys indented, the first two would cancel out and the last would
                  // still outdent: "  x" would lose leading spaces and its caret would move back
                  // from byte 3.
                  t.keys("cmd-] cmd-[ cmd-[");
                  EXPECT_EQ(t.field(place.field).value(), text);
                  EXPECT_EQ(t.range(place.field), caret);
                  EXPECT_TRUE(t.focused(place.field));
                  t.keys("escape escape");
              }
          } },
    };
    check_rows("in the app's fields", checks);
}

// The app's notes are where a person meets these keys in the app.
TEST(ReadmeFieldKeys, TheAppsNotesEditAsTheReadmeSaysFieldsOfSeveralLinesDo) {
    const std::map<std::string, Check> checks = {
        { "Up, Down, Page Up, Page Down / Shift+Up, Shift+Down",
          [](FieldKeys& t) {
              // The second line starts at byte 9.
              auto caret = [&] { return t.range(&Quenza::task_notes).end; };
              t.in_beta_notes();
              t.keys("down");
              EXPECT_GT(caret(), 9u);
              // Back to exactly 3, not merely to the first line: Up returns to the column that
              // Down left.
              t.keys("up");
              EXPECT_EQ(caret(), 3u);
              t.keys("pagedown");
              EXPECT_GT(caret(), 9u);
              t.keys("pageup");
              EXPECT_LT(caret(), 9u);
              // The caret is set to byte 3 again, since after the page keys it is known just to be
              // on the first line. Shift+Down then keeps 3 as the fixed end, and Shift+Up shrinks
              // the selection to nothing there.
              t.keys("cmd-home right right right shift-down");
              EXPECT_EQ(t.range(&Quenza::task_notes).start, 3u);
              EXPECT_GT(caret(), 9u);
              t.keys("shift-up");
              EXPECT_EQ(t.range(&Quenza::task_notes), (velloc::ByteRange { 3, 3 }));
              EXPECT_TRUE(t.focused(&Quenza::task_notes));
          } },
        { "Enter",
          [](FieldKeys& t) {
              t.in_beta_notes();
              t.keys("enter");
              EXPECT_EQ(t.field(&Quenza::task_notes).value(), "lin\ne one\n  line two");
              // Unlike Enter in the title, which closes the card, the break goes in at the caret
              // and editing goes on.
              EXPECT_EQ(t.q().editing_task, t.beta);
          } },
        { "Ctrl+Shift+Up, Ctrl+Shift+Down",
          [](FieldKeys& t) {
              t.in_beta_notes();
              t.keys("cmd-shift-down");
              EXPECT_EQ(t.cursors(&Quenza::task_notes), 2u);
              // A click leaves one caret, on the second line.
              ui::Point<ui::Pixels> second_line = t.point_at(&Quenza::task_notes, 14);
              // Adding a caret above needs a line above, so a plain click first moves to the
              // second line and drops the extra caret.
              t.press_with({}, [&](ui::HeadlessWindow& w) { w.simulate_click(second_line); });
              ASSERT_EQ(t.cursors(&Quenza::task_notes), 1u);
              t.keys("cmd-shift-up");
              EXPECT_EQ(t.cursors(&Quenza::task_notes), 2u);
          } },
        { "Ctrl+Alt+click",
          [](FieldKeys& t) {
              t.in_beta_notes();
              ui::Point<ui::Pixels> at = t.point_at(&Quenza::task_notes, 14);
              t.press_with({ .alt = true, .platform = true },
                           [&](ui::HeadlessWindow& w) { w.simulate_click(at); });
              // One caret is the one left at byte 3, the other is where the click fell.
              EXPECT_EQ(t.cursors(&Quenza::task_notes), 2u);
          } },
        { "Ctrl+Alt+drag",
          [](FieldKeys& t) {
              t.in_beta_notes();
              ui::Point<ui::Pixels> from = t.point_at(&Quenza::task_notes, 1);
              ui::Point<ui::Pixels> to = t.point_at(&Quenza::task_notes, 13);
              // The drag runs from column 1 of the first line to column 4 of the second (13 - 9),
              // and should leave one selection on each line.
              t.press_with({ .alt = true, .platform = true },
                           [&](ui::HeadlessWindow& w) { w.simulate_drag(from, to); });
              ASSERT_EQ(t.cursors(&Quenza::task_notes), 2u);
              for (const auto& selection : t.field(&Quenza::task_notes).selections.all()) {
                  // The count alone would not prove it: the old caret at byte 3 plus one ordinary
                  // dragged selection also makes two, but that caret would be empty.
                  EXPECT_FALSE(selection.is_empty());
              }
          } },
    };
    check_rows("in a field of several lines", checks);
}

} // namespace
} // namespace quenza
