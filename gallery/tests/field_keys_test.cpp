// The README's table of the gallery's field keys, row by row, pressed in the gallery's window on
// the headless platform: its text area and code editor indent, its fields of chips leave Tab to
// move between fields. A row without a check here, or a check whose row is gone, fails too.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "gallery/gallery_view.h"
#include "kit/init.h"
#include "tests/support/readme_keys.h"
#include "velloc/tests/window_fixture.h"

namespace quenza::gallery {
namespace {

using Field = ui::Entity<velloc::InputBaseState>;

// Holds one gallery window and the handles into it, so that a check reads as clicks, keys and
// comparisons. The fields are looked up through the view on each call. Input goes to the platform
// window and is followed by settle(), because point_at() takes its coordinates from the layout of
// a drawn frame and a check reads the state the input left behind.
struct GalleryWindow {
    std::optional<ui::Entity<GalleryView>> view;
    std::unique_ptr<velloc::test::WindowFixture> f;

    GalleryWindow() {
        // The builder captures `this` and fills `view` through it, so a GalleryWindow has to stay
        // at the address where it was constructed.
        f = std::make_unique<velloc::test::WindowFixture>(
            [this](ui::Window& window, ui::App& app) {
                // Creating the view once lets the texts, the focus and the undo history carry over
                // if the builder runs again for a later frame.
                if (!view) {
                    view = app.new_entity<GalleryView>(
                        [&](ui::Context<GalleryView>& cx) { return GalleryView(window, cx); });
                }
                return ui::AnyView(*view).into_element();
            },
            true, ui::Size<ui::Pixels> { ui::px(900), ui::px(872) }, [](ui::App& app) { kit::init(app); });
        // `view` stays empty until the builder has run, and the accessors below dereference it
        // unchecked, so a frame is drawn before the constructor returns.
        f->redraw();
    }
    ui::App& app() { return f->app(); }
    const FieldSamples& samples() { return view->read(app()).fields().read(app()); }
    Field text_area() { return samples().notes(); }
    Field code_editor() { return view->read(app()).code_editor(); }
    Field chip_field() { return samples().tokens(); }
    Field chip_area() { return samples().token_notes(); }
    const velloc::InputBaseState& state(const Field& field) { return field.read(app()); }
    // Returns a copy, so a check can keep the text from before a key and compare it with the text
    // after.
    std::string text(const Field& field) { return state(field).value(); }
    bool focused(const Field& field) { return f->window().is_focused(state(field).focus_handle); }

    // The first run handles what the input queued, the second what the requested frame brings with
    // it.
    void settle() {
        f->t.platform.run_until_parked();
        f->platform_window().request_frame();
        f->t.platform.run_until_parked();
    }
    void keys(std::string_view keystrokes) {
        f->platform_window().simulate_keystrokes(keystrokes);
        settle();
    }
    // Just after where the byte `offset` of a field is drawn, in window coordinates.
    ui::Point<ui::Pixels> point_at(const Field& field, size_t offset) {
        const velloc::InputBaseState& s = state(field);
        auto at = s.line_and_position_for_offset(offset);
        EXPECT_TRUE(at && s.input_bounds);
        // EXPECT_TRUE only records the failure and goes on, and ASSERT_TRUE can't be used in a
        // function that returns a value, so this return keeps the empty optionals from being
        // dereferenced.
        if (!at || !s.input_bounds) {
            return {};
        }
        // The position is relative to the field's text bounds, hence the added origin. One pixel
        // right and six down move the point off the corner and into the row.
        return { ui::px(s.input_bounds->origin.x.value + at->point.x.value + 1),
                 ui::px(s.input_bounds->origin.y.value + at->point.y.value + 6) };
    }
    void click_at(const Field& field, size_t offset) {
        f->platform_window().simulate_click(point_at(field, offset));
        settle();
    }
    // `nth` counts from 0, so 2 asks for the third occurrence. If there are too few, the check
    // fails and npos is returned.
    size_t offset_of(const Field& field, std::string_view needle, size_t nth = 0) {
        std::string all = text(field);
        size_t at = all.find(needle);
        // The test for npos also keeps a failed search from starting over, since npos + 1 wraps to
        // 0.
        while (nth-- > 0 && at != std::string::npos) {
            at = all.find(needle, at + 1);
        }
        EXPECT_NE(at, std::string::npos) << needle;
        return at;
    }
};

// `text` with `inserted` put in at each of `offsets`, the later ones first.
std::string with(std::string text, std::initializer_list<size_t> offsets, std::string_view inserted) {
    // Offsets refer to the original text and must be ascending: going backwards, an insertion
    // doesn't shift those still to come. With "ab\ncd", offsets 0 and 3 and two spaces, the
    // insertion at 3 comes first, then the one at 0, giving "  ab\n  cd".
    for (auto it = std::rbegin(offsets); it != std::rend(offsets); ++it) {
        text.insert(*it, inserted);
    }
    return text;
}

using Check = std::function<void(GalleryWindow&)>;

// Where the line holding `offset` starts, and where the next one does.
size_t line_start(const std::string& text, size_t offset) {
    // The search begins one byte before `offset`, so a caret at a line's end, on its newline,
    // still belongs to that line: in "ab\ncd", offset 2 gives 0 and offset 3 gives 3. Offset 0 is
    // handled apart because 0 - 1 would wrap and search the whole text.
    size_t before = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    return before == std::string::npos ? 0 : before + 1;
}
size_t next_line_start(const std::string& text, size_t offset) {
    // Needs a newline at or after `offset`; on the last line npos + 1 would give 0.
    return text.find('\n', offset) + 1;
}

// The text area's unit is two spaces, its first line unindented; the code editor's unit is four
// spaces, and the caret goes before "accent" on the indented line that declares it.
struct Indenting {
    const char* name;
    // The field and the caret are functions of the window because the table is shared, while each
    // window has its own entities.
    std::function<Field(GalleryWindow&)> field;
    std::function<size_t(GalleryWindow&)> caret;
    std::string unit;
    // Whether the caret's line already starts with `unit`, which decides if Shift+Tab has anything
    // to remove there.
    bool indented_line;
};

const Indenting indenting[] = {
    { "text area", [](GalleryWindow& g) { return g.text_area(); }, [](GalleryWindow&) { return size_t(5); },
      "  ", false },
    { "code editor", [](GalleryWindow& g) { return g.code_editor(); },
      [](GalleryWindow& g) { return g.offset_of(g.code_editor(), "let accent") + 4; }, "    ", true },
};

TEST(ReadmeFieldKeys, TheGallerysFieldsDoWhatTheReadmeSays) {
    const std::map<std::string, Check> checks = {
        { "Tab / Shift+Tab in the text area and the code editor",
          [](GalleryWindow& g) {
              for (const Indenting& place : indenting) {
                  SCOPED_TRACE(place.name);
                  Field field = place.field(g);
                  size_t caret = place.caret(g);
                  std::string before = g.text(field);
                  size_t line = line_start(before, caret);
                  g.click_at(field, caret);
                  g.keys("tab");
                  std::string indented = with(before, { caret }, place.unit);
                  EXPECT_EQ(g.text(field), indented) << "at the caret";
                  // Shift+Tab looks at the start of the line, not at the caret. In the code editor
                  // "    let     accent" becomes "let     accent", while in the text area the two
                  // spaces just typed at offset 5 stay.
                  g.keys("shift-tab");
                  // Only a line that starts with the unit loses it.
                  EXPECT_EQ(g.text(field),
                            place.indented_line ? indented.erase(line, place.unit.size()) : indented)
                      << "the caret's line";
                  // One undo for each key. In the text area Shift+Tab changed nothing, so there
                  // the second undo must leave the text as it is.
                  g.keys("cmd-z cmd-z");
                  // Stops the check on failure, since `line` and the texts expected below are
                  // worked out from `before`.
                  ASSERT_EQ(g.text(field), before);
                  // Shift+Down carries the selection into the next line, so Tab now indents the
                  // starts of both lines instead of inserting at the caret.
                  g.keys("shift-down tab");
                  EXPECT_EQ(g.text(field), with(before, { line, next_line_start(before, caret) }, place.unit))
                      << "the selected lines";
                  g.keys("shift-tab");
                  EXPECT_EQ(g.text(field), before);
              }
          } },
        { "Ctrl+], Ctrl+[ in the text area and the code editor",
          [](GalleryWindow& g) {
              for (const Indenting& place : indenting) {
                  SCOPED_TRACE(place.name);
                  Field field = place.field(g);
                  size_t caret = place.caret(g);
                  std::string before = g.text(field);
                  g.click_at(field, caret);
                  g.keys("shift-down cmd-]");
                  EXPECT_EQ(g.text(field),
                            with(before, { line_start(before, caret), next_line_start(before, caret) },
                                 place.unit));
                  // Relies on the selection outlasting the indent, so that the same two lines lose
                  // the unit again.
                  g.keys("cmd-[");
                  EXPECT_EQ(g.text(field), before);
              }
          } },
        { "Tab, Shift+Tab in the field and the area of chips",
          [](GalleryWindow& g) {
              for (const Field& field : { g.chip_field(), g.chip_area() }) {
                  std::string before = g.text(field);
                  for (const char* key : { "tab", "shift-tab" }) {
                      SCOPED_TRACE(key);
                      // Clicked anew for each key, because the key before it moved the focus away.
                      g.click_at(field, 4);
                      // Without this the EXPECT_FALSE below would also pass if the click had never
                      // focused the field.
                      ASSERT_TRUE(g.focused(field));
                      g.keys(key);
                      EXPECT_FALSE(g.focused(field));
                      EXPECT_EQ(g.text(field), before);
                  }
              }
              // From the field, Tab and Shift+Tab come back to it.
              g.click_at(g.chip_field(), 4);
              g.keys("tab shift-tab");
              EXPECT_TRUE(g.focused(g.chip_field()));
          } },
        { "Ctrl+F, Ctrl+Shift+F in the text area and the code editor",
          [](GalleryWindow&) {
              for (const Indenting& place : indenting) {
                  for (bool replace : { false, true }) {
                      SCOPED_TRACE(fmt::format("{}, replace {}", place.name, replace));
                      // A new window for each of the four combinations, so that a bar or replace
                      // mode left open by an earlier one can't make the expectations pass.
                      GalleryWindow fresh;
                      Field field = place.field(fresh);
                      fresh.click_at(field, place.caret(fresh));
                      fresh.keys(replace ? "cmd-shift-f" : "cmd-f");
                      EXPECT_TRUE(fresh.state(field).search.panel_open);
                      // Compared with `replace` rather than just tested, so the plain shortcut
                      // must also leave replace mode off.
                      EXPECT_EQ(fresh.state(field).search.replace_mode, replace);
                  }
              }
          } },
        { "Ctrl+. in the code editor",
          [](GalleryWindow& g) {
              Field editor = g.code_editor();
              // One byte into the third "accent", so the caret is inside the word.
              g.click_at(editor, g.offset_of(editor, "accent", 2) + 1);
              g.keys("cmd-.");
              EXPECT_TRUE(g.state(editor).code_action_menu_open);
          } },
        { "Ctrl+click in the code editor",
          [](GalleryWindow& g) {
              Field editor = g.code_editor();
              // Ctrl over a use underlines it; the click goes to where the word is declared.
              ui::Point<ui::Pixels> at = g.point_at(editor, g.offset_of(editor, "accent", 2) + 2);
              ui::Modifiers command { .platform = true };
              auto& w = g.f->platform_window();
              w.simulate_event(ui::PlatformInput { ui::MouseMoveEvent { at, std::nullopt, command, false } });
              // Lets the window handle the hover before the button goes down; the press and
              // release then follow with no frame between them.
              g.settle();
              w.simulate_event(
                  ui::PlatformInput { ui::MouseDownEvent { ui::MouseButton::Left, at, command, 1 } });
              w.simulate_event(
                  ui::PlatformInput { ui::MouseUpEvent { ui::MouseButton::Left, at, command, 1 } });
              g.settle();
              size_t first = g.offset_of(editor, "accent");
              // The click lands in the third "accent", so a selection covering the six bytes of
              // the first shows that the editor jumped and did not merely place the caret.
              EXPECT_EQ(g.state(editor).selections.active().range, (velloc::ByteRange { first, first + 6 }));
          } },
    };
    test_support::check_readme_rows<GalleryWindow>("in the gallery's fields", checks);
}

} // namespace
} // namespace quenza::gallery
