// The fields of an open task card are the real text fields: they select with the keyboard and
// the pointer, move by words, copy and paste through the clipboard, undo their own edits and
// show the editor menu on a right click, while Up, Down and Tab still move between title and
// notes.

#include "app/main_window/editor_menu.h"
#include "app/main_window/tests/main_window_fixture.h"

namespace quenza {
namespace {

const velloc::CursorSelection& active(MainWindowTest& t, ui::Entity<TextField> Quenza::*field) {
    return (t.q().*field).read(t.app).selections.active();
}

bool focused(MainWindowTest& t, ui::Entity<TextField> Quenza::*field) {
    return t.window().is_focused((t.q().*field).read(t.app).focus_handle);
}

std::optional<std::string> clipboard(MainWindowTest& t) {
    auto item = t.platform.read_from_clipboard();
    return item ? item->text() : std::nullopt;
}

// The middle of the first rectangle `text` occupies in a field, in window coordinates.
ui::Point<ui::Pixels> middle_of(MainWindowTest& t, ui::Entity<TextField> Quenza::*field,
                                std::string_view text) {
    const TextField& state = (t.q().*field).read(t.app);
    size_t at = state.value().find(text);
    EXPECT_NE(at, std::string::npos);
    auto rects = state.range_to_rects({ at, at + text.size() });
    EXPECT_FALSE(rects.empty());
    if (rects.empty()) {
        return {};
    }
    const ui::Bounds<ui::Pixels>& r = rects.front();
    return { ui::px(r.origin.x.value + r.size.width.value / 2),
             ui::px(r.origin.y.value + r.size.height.value / 2) };
}

constexpr const char* seeded_notes = "Seeds from https://example.com/seeds and\nthe shed key";

// The field's Ctrl keys come before the list's: Ctrl+Backspace deletes the title's last word, not
// the task, and Ctrl with Up or Down neither moves the task nor changes the list's selection.
TEST_F(MainWindowTest, CtrlKeysInACardTitleEditTheTitleNotTheList) {
    open_card(*this, 1);
    ASSERT_TRUE(focused(*this, &Quenza::task_title));
    TaskId id = *q().editing_task;
    auto order = [&] {
        std::vector<TaskId> out;
        for (const Task* task : q().visible_tasks()) {
            out.push_back(task->id);
        }
        return out;
    };
    std::vector<TaskId> before = order();
    std::vector<TaskId> selected = q().selected_tasks;

    keys("cmd-backspace");
    EXPECT_EQ(q().task_title.read(app).value(), "Plan the ");
    ASSERT_TRUE(q().store.task(id));
    EXPECT_FALSE(q().store.task(id)->deleted);
    keys("cmd-shift-left");
    EXPECT_EQ(active(*this, &Quenza::task_title).range, (velloc::ByteRange { 5, 9 }));
    keys("cmd-a");
    EXPECT_EQ(active(*this, &Quenza::task_title).range, (velloc::ByteRange { 0, 9 }));
    keys("cmd-up cmd-down cmd-shift-up cmd-shift-down");
    EXPECT_TRUE(focused(*this, &Quenza::task_title));
    EXPECT_EQ(q().editing_task, id);
    EXPECT_EQ(q().selected_tasks, selected);
    EXPECT_EQ(order(), before);
}

TEST_F(MainWindowTest, CardFieldsSelectMoveByWordsCopyPasteAndUndoTheirOwnEdits) {
    open_card(*this, 1);
    ASSERT_TRUE(focused(*this, &Quenza::task_title));
    // "Plan the garden": Shift-Left six times selects the last word, which Ctrl+C copies.
    keys("shift-left shift-left shift-left shift-left shift-left shift-left");
    EXPECT_EQ(active(*this, &Quenza::task_title).range, (velloc::ByteRange { 9, 15 }));
    keys("cmd-c");
    EXPECT_EQ(clipboard(*this), "garden");

    // A word move backwards lands at the start of "the".
    keys("cmd-left");
    EXPECT_EQ(active(*this, &Quenza::task_title).range, (velloc::ByteRange { 5, 5 }));

    // Down first goes to the title's end, then to the start of the notes, where Ctrl+V pastes.
    keys("down");
    EXPECT_TRUE(focused(*this, &Quenza::task_title));
    EXPECT_EQ(active(*this, &Quenza::task_title).range, (velloc::ByteRange { 15, 15 }));
    keys("down");
    ASSERT_TRUE(focused(*this, &Quenza::task_notes));
    keys("cmd-v");
    std::string pasted = std::string("garden") + seeded_notes;
    EXPECT_EQ(q().task_notes.read(app).value(), pasted);
    EXPECT_EQ(q().store.task(*q().editing_task)->notes, pasted);

    // Ctrl+Z in the field undoes the paste, and the stored notes follow.
    keys("cmd-z");
    EXPECT_EQ(q().task_notes.read(app).value(), seeded_notes);
    EXPECT_EQ(q().store.task(*q().editing_task)->notes, seeded_notes);
    keys("escape");
    EXPECT_FALSE(q().editing_task);
    const store::Task* task = titled("Plan the garden");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->notes, seeded_notes);
}

// A press in a card's title or notes dragged down to the empty list and released there is a
// selection in the field: the card stays open and keeps it. A click on the empty list still
// closes the card.
TEST_F(MainWindowTest, ASelectionDraggedFromACardFieldOntoTheListKeepsTheCardOpen) {
    open_card(*this, 1);
    ui::Point<ui::Pixels> below { ui::px(q().sidebar_width_shown + 200), ui::px(500) };
    const struct {
        ui::Entity<TextField> Quenza::*field;
        const char* word;
    } cases[] = { { &Quenza::task_title, "the" }, { &Quenza::task_notes, "shed" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        platform.last_window()->simulate_drag(middle_of(*this, c.field, c.word), below, 6);
        settle();
        EXPECT_TRUE(q().editing_task);
        EXPECT_TRUE(focused(*this, c.field));
        EXPECT_FALSE(active(*this, c.field).is_empty());
    }
    click(below.x.value, below.y.value);
    EXPECT_FALSE(q().editing_task);
}

// A double click on a word of the notes selects it; saved as a picture at `scale`.
void select_a_word_in_the_notes(MainWindowTest& t, float scale) {
    open_card(t, scale);
    ui::Point<ui::Pixels> shed = middle_of(t, &Quenza::task_notes, "shed");
    t.platform.last_window()->simulate_click(shed, ui::MouseButton::Left, 2);
    t.settle();
    EXPECT_TRUE(focused(t, &Quenza::task_notes));
    size_t at = std::string_view(seeded_notes).find("shed");
    EXPECT_EQ(active(t, &Quenza::task_notes).range, (velloc::ByteRange { at, at + 4 }));
    // Shift+Right extends the selection by a character.
    t.keys("shift-right");
    EXPECT_EQ(active(t, &Quenza::task_notes).range, (velloc::ByteRange { at, at + 5 }));
    t.platform.advance_clock(std::chrono::milliseconds(600));
    t.settle();
    EXPECT_TRUE(t.platform.opened_urls().empty());
    t.shot(fmt::format("card-selection@{}x", static_cast<int>(scale)));
}

TEST_F(MainWindowTest, ADoubleClickInTheNotesSelectsAWord) {
    select_a_word_in_the_notes(*this, 1);
}

TEST_F(MainWindowTest, ANotesSelectionAtScaleTwo) {
    select_a_word_in_the_notes(*this, 2);
}

TEST_F(MainWindowTest, ADoubleClickOnANotesLinkSelectsAndOpensNothing) {
    open_card(*this, 1);
    platform.last_window()->simulate_click(middle_of(*this, &Quenza::task_notes, "example"),
                                           ui::MouseButton::Left, 2);
    settle();
    EXPECT_FALSE(active(*this, &Quenza::task_notes).is_empty());
    platform.advance_clock(std::chrono::milliseconds(600));
    settle();
    EXPECT_TRUE(platform.opened_urls().empty());
}

TEST_F(MainWindowTest, UpDownAndTabMoveBetweenTheCardFieldsThroughTheRealFields) {
    open_card(*this, 1);
    struct Step {
        const char* keys;
        ui::Entity<TextField> Quenza::*focus;
        velloc::ByteRange caret;
    };
    // "Plan the garden" (15 bytes) over the notes.
    const Step steps[] = {
        { "shift-left shift-left", &Quenza::task_title, { 13, 15 } },
        // Up with a selection collapses it to the title's start; focus stays.
        { "up", &Quenza::task_title, { 0, 0 } },
        // Chords are left to the field, and the single-line title has nothing for Shift-Down.
        { "shift-down", &Quenza::task_title, { 0, 0 } },
        // Down with a selection puts the caret at the end first.
        { "shift-right", &Quenza::task_title, { 0, 1 } },
        { "down", &Quenza::task_title, { 15, 15 } },
        { "down", &Quenza::task_notes, { 0, 0 } },
        { "right right", &Quenza::task_notes, { 2, 2 } },
        // Shift-Tab goes back to the title, which keeps its caret; Tab returns to the notes.
        { "shift-tab", &Quenza::task_title, { 15, 15 } },
        { "tab", &Quenza::task_notes, { 2, 2 } },
        // Up leaves the notes only from their very start, for the title's start.
        { "left left", &Quenza::task_notes, { 0, 0 } },
        { "up", &Quenza::task_title, { 0, 0 } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        keys(step.keys);
        EXPECT_TRUE(focused(*this, step.focus));
        EXPECT_EQ(active(*this, step.focus).range, step.caret);
    }
}

TEST_F(MainWindowTest, NavigationKeysStayInAFieldThatComposes) {
    open_card(*this, 1);
    platform.last_window()->simulate_ime_composition("\u304b", std::nullopt);
    settle();
    ASSERT_TRUE(q().task_title.read(app).marked_range);
    // The caret is at the end of the title, yet Down does not leave it while it composes.
    keys("down");
    EXPECT_TRUE(focused(*this, &Quenza::task_title));
    platform.last_window()->simulate_ime_commit("\u304b");
    settle();
    EXPECT_EQ(q().task_title.read(app).value(), "Plan the garden\u304b");
}

TEST_F(MainWindowTest, ARightClickShowsTheEditorMenuWhoseCopyActsOnTheField) {
    open_card(*this, 1);
    keys("shift-left shift-left shift-left shift-left shift-left shift-left");
    ui::Point<ui::Pixels> garden = middle_of(*this, &Quenza::task_title, "garden");
    platform.last_window()->simulate_click(garden, ui::MouseButton::Right);
    settle();
    ASSERT_TRUE(kit::has_popup_menu(window(), app));
    shot("editor-menu@1x");
    // The right click inside the selection kept it; Copy is the second item.
    keys("down down enter");
    EXPECT_FALSE(kit::has_popup_menu(window(), app));
    EXPECT_EQ(clipboard(*this), "garden");
    EXPECT_TRUE(focused(*this, &Quenza::task_title));
}

// The Inbox with its notes tab shown, as a click on the tab would.
void show_inbox_notes(MainWindowTest& t) {
    t.act([](Quenza& q, ui::Window& w, Cx& cx) {
        q.select_scope(View { ListKind::Inbox }, w, cx);
        q.select_notes(w, cx);
    });
}

TEST_F(MainWindowTest, ThePanelsNotesTakeAPressBelowTheTextAndSaveWhatIsTyped) {
    ASSERT_TRUE(seed->save_inbox_notes("Read https://example.com/list first"));
    open();
    show_inbox_notes(*this);
    ASSERT_TRUE(q().notes_shown);
    EXPECT_EQ(q().list_notes.read(app).value(), "Read https://example.com/list first");
    // A press in the panel's empty lower part focuses the notes; End and typing edit them.
    click(q().sidebar_width_shown + 200, 400);
    ASSERT_TRUE(focused(*this, &Quenza::list_notes));
    keys("cmd-end");
    type(" now");
    auto stored = view->update(app, [](Quenza& q, Cx&) { return q.store.inbox_notes(); });
    EXPECT_EQ(stored, "Read https://example.com/list first now");
    shot("inbox-notes@1x");
}

// The press below the panel's notes puts the caret at the nearest offset: under the pointer on
// their last line, here before "first".
TEST_F(MainWindowTest, APressBelowThePanelsNotesPutsTheCaretUnderThePointer) {
    ASSERT_TRUE(seed->save_inbox_notes("Read https://example.com/list first"));
    open();
    show_inbox_notes(*this);
    const TextField& notes = q().list_notes.read(app);
    size_t first = notes.value().find("first");
    float x = notes.range_to_rects({ first, first + 5 }).front().origin.x.value + 1;
    click(x, 400);
    ASSERT_TRUE(focused(*this, &Quenza::list_notes));
    EXPECT_EQ(active(*this, &Quenza::list_notes).range, (velloc::ByteRange { first, first }));
}

TEST_F(MainWindowTest, TypingAtTheEndOfLongPanelNotesKeepsTheCaretInView) {
    std::string notes;
    for (int i = 1; i <= 40; ++i) {
        notes += fmt::format("Line {}\n", i);
    }
    ASSERT_TRUE(seed->save_inbox_notes(notes));
    open();
    show_inbox_notes(*this);
    click(q().sidebar_width_shown + 200, 100);
    ASSERT_TRUE(focused(*this, &Quenza::list_notes));
    EXPECT_EQ(q().notes_scroll.offset().y.value, 0);
    keys("cmd-end");
    type("end");
    settle();
    shot("inbox-notes-end@1x");
    const TextField& field = q().list_notes.read(app);
    ASSERT_TRUE(field.last_layout && field.last_layout->cursor_bounds);
    ui::Bounds<ui::Pixels> caret = *field.last_layout->cursor_bounds;
    ui::Bounds<ui::Pixels> viewport = q().notes_scroll.bounds();
    EXPECT_LT(q().notes_scroll.offset().y.value, 0);
    EXPECT_GE(caret.origin.y.value, viewport.origin.y.value);
    EXPECT_LE(caret.origin.y.value + caret.size.height.value,
              viewport.origin.y.value + viewport.size.height.value);
}

// Ctrl+V of sixty lines into a card's notes or a draft's notes: in the frames that follow, the
// caret after the pasted text is drawn inside the notes field and inside the list.
TEST(MainWindowNotesPaste, TheCaretAfterALongPasteIsInView) {
    struct Scene : MainWindowTest {
        void TestBody() override {}
    };
    struct Case {
        const char* name;
        ui::Entity<TextField> Quenza::*field;
    };
    std::string text;
    for (int i = 1; i <= 60; ++i) {
        text += fmt::format("Pasted line {}\n", i);
    }
    text += "last";
    for (const Case& c :
         { Case { "card", &Quenza::task_notes }, Case { "draft", &Quenza::new_task_notes } }) {
        SCOPED_TRACE(c.name);
        Scene t;
        if (c.field == &Quenza::task_notes) {
            open_card(t, 1);
            t.keys("down");
        } else {
            t.task("Book train tickets");
            t.open();
            t.click_on("Now");
            t.keys("space");
            ASSERT_TRUE(t.q().new_task_open);
            t.keys("tab");
        }
        ASSERT_TRUE(focused(t, c.field));
        t.platform.write_to_clipboard(ui::ClipboardItem::plain(text));
        t.keys("cmd-v");
        t.shot(fmt::format("{}-notes-paste@1x", c.name));
        const TextField& field = (t.q().*c.field).read(t.app);
        ASSERT_TRUE(field.value().starts_with(text));
        EXPECT_EQ(active(t, c.field).range, (velloc::ByteRange { text.size(), text.size() }));
        ASSERT_TRUE(field.last_layout && field.last_layout->cursor_bounds && field.last_bounds &&
                    field.input_bounds);
        // The caret is laid out unscrolled; it is drawn moved by the field's own scroll.
        ui::Bounds<ui::Pixels> caret = *field.last_layout->cursor_bounds;
        float top =
            caret.origin.y.value + field.last_bounds->origin.y.value - field.input_bounds->origin.y.value;
        float bottom = top + caret.size.height.value;
        for (ui::Bounds<ui::Pixels> area : { *field.input_bounds, t.q().list_scroll.bounds() }) {
            EXPECT_GE(top, area.origin.y.value);
            EXPECT_LE(bottom, area.origin.y.value + area.size.height.value);
        }
    }
}

// A press in an open card or a draft beside its fields (the strip left of the title and notes,
// the padding above and below them) focuses the nearer field with the caret at the nearest
// offset: "fe" and Backspace then leave an "f" there, where the list behind the card would have
// flagged the task, moved it to Next and trashed it.
TEST(MainWindowCardPress, APressBesideTheFieldsTypesIntoTheNearerField) {
    struct Scene : MainWindowTest {
        void TestBody() override {}
    };
    using Where = std::function<ui::Point<ui::Pixels>(Scene&, const ui::Bounds<float>& card)>;
    struct Case {
        const char* name;
        bool draft;
        Where where;
        ui::Entity<TextField> Quenza::*field;
        size_t offset;
    };
    auto text_bounds = [](Scene& t, ui::Entity<TextField> Quenza::*field) {
        return *(t.q().*field).read(t.app).last_bounds;
    };
    auto middle_y = [](const ui::Bounds<ui::Pixels>& b) { return b.origin.y + b.size.height / 2; };
    auto left_edge_of = [](Scene& t, ui::Entity<TextField> Quenza::*field, std::string_view word) {
        const TextField& state = (t.q().*field).read(t.app);
        size_t at = state.value().find(word);
        return state.range_to_rects({ at, at + word.size() }).front().origin.x + ui::px(1);
    };
    const std::string notes = seeded_notes;
    const Case cases[] = {
        { "left of the title", false,
          [&](Scene& t, const ui::Bounds<float>& card) {
              return ui::Point<ui::Pixels> { ui::px(card.origin.x + 4),
                                             middle_y(text_bounds(t, &Quenza::task_title)) };
          },
          &Quenza::task_title, 0 },
        { "above the title", false,
          [&](Scene& t, const ui::Bounds<float>& card) {
              return ui::Point<ui::Pixels> { left_edge_of(t, &Quenza::task_title, "garden"),
                                             ui::px(card.origin.y + 3) };
          },
          &Quenza::task_title, 9 },
        { "left of the notes' second line", false,
          [&](Scene& t, const ui::Bounds<float>& card) {
              return ui::Point<ui::Pixels> { ui::px(card.origin.x + 4),
                                             middle_of(t, &Quenza::task_notes, "shed").y };
          },
          &Quenza::task_notes, notes.find('\n') + 1 },
        { "below the notes", false,
          [&](Scene& t, const ui::Bounds<float>& card) {
              return ui::Point<ui::Pixels> { left_edge_of(t, &Quenza::task_notes, "shed"),
                                             ui::px(card.origin.y + card.size.height - 3) };
          },
          &Quenza::task_notes, notes.size() },
        { "left of a draft's notes", true,
          [&](Scene& t, const ui::Bounds<float>& card) {
              return ui::Point<ui::Pixels> { ui::px(card.origin.x + 4),
                                             text_bounds(t, &Quenza::new_task_notes).origin.y + ui::px(10) };
          },
          &Quenza::new_task_notes, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        std::optional<ui::Bounds<float>> card;
        if (c.draft) {
            t.task("Book train tickets");
            t.open();
            t.click_on("Now");
            t.click_on("Book train tickets");
            t.keys("space");
            ASSERT_TRUE(t.q().new_task_open);
            t.platform.advance_clock(std::chrono::milliseconds(300));
            t.settle();
            card = *t.q().draft_bounds;
        } else {
            open_card(t, 1);
            card = t.labelled("Plan the garden");
        }
        ASSERT_TRUE(card);
        std::string before = (t.q().*c.field).read(t.app).value();
        t.platform.last_window()->simulate_click(c.where(t, *card));
        t.settle();
        EXPECT_TRUE(focused(t, c.field));
        EXPECT_EQ(active(t, c.field).range, (velloc::ByteRange { c.offset, c.offset }));
        t.type("fe");
        t.keys("backspace");
        EXPECT_EQ((t.q().*c.field).read(t.app).value(), std::string(before).insert(c.offset, "f"));
        EXPECT_TRUE(c.draft ? t.q().new_task_open : t.q().editing_task.has_value());
        for (const Task& task : t.q().store.tasks()) {
            SCOPED_TRACE(task.title);
            EXPECT_FALSE(task.flagged);
            EXPECT_EQ(task.list, store::ListChoice::Now);
            EXPECT_FALSE(task.deleted);
        }
    }
}

TEST(EditorMenu, ItemsFollowTheFieldsFlagsAndSelection) {
    struct Case {
        EditorMenuFlags flags;
        bool cut;
        bool copy;
        bool paste;
    };
    const Case cases[] = {
        { { .has_selection = true }, true, true, true },
        { {}, false, false, true },
        { { .masked = true, .has_selection = true }, false, false, true },
        { { .read_only = true, .has_selection = true }, false, true, false },
        { { .disabled = true, .has_selection = true }, false, true, false },
    };
    for (const Case& c : cases) {
        std::vector<ui::BoxedAction> actions;
        auto items = kit::parse_popup_menu(editor_menu(c.flags, actions));
        ASSERT_EQ(items.size(), 5u);
        ASSERT_EQ(actions.size(), 4u);
        EXPECT_EQ(items[0].label, "Cut");
        EXPECT_EQ(items[0].shortcut, "Ctrl+X");
        EXPECT_EQ(items[0].disabled, !c.cut);
        EXPECT_EQ(items[1].disabled, !c.copy);
        EXPECT_EQ(items[2].disabled, !c.paste);
        EXPECT_EQ(items[3].kind, kit::PopupMenuItem::Kind::Separator);
        EXPECT_EQ(items[4].label, "Select All");
        EXPECT_FALSE(items[4].disabled);
        EXPECT_EQ(actions[static_cast<size_t>(items[1].tag)]->name(), "input::Copy");
    }
}

} // namespace
} // namespace quenza
