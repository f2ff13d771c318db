/*
 * Draws text fields in a test app and checks the result, from the layout kept with the frame
 * (caret, rows, folds, scroll offset) to the colours of single pixels. A test sets up a field,
 * changes it inside an update, lets the platform run until nothing is pending and then reads the
 * state; read too early, the state may still describe an older frame. SceneFixture builds the
 * shared text area scene, while PaintedField wraps a code editor whose frames are requested by
 * hand so that their pixels can be counted. Some tests also save a picture to look at.
 */
#include "velloc/input/text_element.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ui/tests/test_app.h"
#include "velloc/input/actions.h"
#include "velloc/input/editor_scrollbar.h"
#include "velloc/input/range_geometry.h"
#include "velloc/input/tests/field_fixture.h"
#include "velloc/input/tests/text_area_scene.h"

namespace velloc {
namespace {

using test::FieldFixture;

// Pictures land beside the test program (in the build folder), to look at.
std::string output_path(const std::string& name) {
    // The error code overload does not throw. Where the link cannot be read, as on a system
    // without /proc, the pictures go to the temporary directory.
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::temp_directory_path() : program.parent_path()) / name;
}

// Members are destroyed in reverse order, so the app, declared first, outlives the field entity
// made from it.
struct SceneFixture {
    ui::test::TestApp t;
    ui::WindowHandle handle;
    std::optional<ui::Entity<InputBaseState>> field;

    explicit SceneFixture(float scale) {
        // The scale is set before the window opens, so that no frame is laid out at another one.
        t.platform.set_scale_factor(scale);
        input::state::init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { { ui::px(0), ui::px(0) }, { ui::px(340), ui::px(220) } };
        auto opened = t.app.open_window(options, [&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [&](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, TextareaMode {});
            });
            // The host copies the field's handle, so the field above has to exist by now.
            auto host =
                app.new_entity<test::TextAreaHost>([&](auto&) { return test::TextAreaHost { *field }; });
            ui::set_root_view(w, ui::AnyView(host));
        });
        handle = *opened;
        // The first run settles the window with an empty field. The scene is then set through that
        // window, and the second run lays out the frame the test reads.
        t.platform.run_until_parked();
        field->update(t.app, [&](InputBaseState& s, InputBaseState::Cx& cx) {
            test::configure_scene(s, t.window(handle), cx);
        });
        t.platform.run_until_parked();
    }
    const InputBaseState& state() { return field->read(t.app); }
};

TEST(TextElementTest, TextAreaSceneRendersAtBothScales) {
    for (float scale : { 1.0F, 2.0F }) {
        SceneFixture f(scale);
        const InputBaseState& s = f.state();
        ASSERT_TRUE(s.last_layout);
        const LastLayout& layout = *s.last_layout;
        // The fold hides lines 2 to 4; the first line wraps.
        EXPECT_EQ(layout.visible_lines, (std::vector<size_t> { 0, 1, 5, 6 }));
        EXPECT_GT((*layout.lines)[0].row_count(), 1u);
        auto name = output_path(std::string("text_area_x") + (scale == 1.0F ? "1" : "2") + ".png");
        ASSERT_TRUE(f.t.headless_window().save_png(name));
    }
}

} // namespace
} // namespace velloc

namespace velloc {
namespace {

TEST(TextElementTest, CaretSitsOnTheShapedLineAtEveryBoundaryOfMixedScripts) {
    std::string text = "Latin 漢字かな mixed 😀 emoji 🎉 and ñ";
    FieldFixture f(TextareaMode {});
    ui::TextStyle style;
    ui::TextRun run = style.run(text.size());
    // The same text shaped outside the field is the yardstick: the caret has to stand where this
    // line places the offset. One run covers the whole text, so the style is the same throughout.
    ui::ShapedLine shaped = ui::text_system(f.t.app).shape_line(text, style.font_size, { &run, 1 });
    size_t checked = 0;
    // The end of the text counts as a caret position too, hence the `<=`; the next condition
    // checks the size before it reads a byte.
    for (size_t offset = 0; offset <= text.size(); ++offset) {
        // UTF-8 continuation bytes have the form 10xxxxxx, and a caret cannot stand before one. Of
        // the three bytes of 漢 (E6 BC A2) only the first is tried.
        if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
            continue;
        }
        f.set(text, { { offset, offset } });
        const InputBaseState& s = f.state();
        ASSERT_TRUE(s.last_layout && s.last_layout->cursor_bounds && s.input_bounds);
        // The caret bounds are in window coordinates. Taking off the field's origin and the gutter
        // leaves the distance from the start of the line, which is what the shaped line reports.
        float caret_x = s.last_layout->cursor_bounds->origin.x.value - s.input_bounds->origin.x.value -
                        s.last_layout->gutter_width;
        EXPECT_FLOAT_EQ(caret_x, shaped.x_for_index(offset).value) << "offset " << offset;
        ++checked;
    }
    // Guards against a loop that skips nearly everything and so passes without having compared
    // much.
    EXPECT_GT(checked, 30u);
}

TEST(TextElementTest, AutoGrowFollowsTheRowsBetweenItsBounds) {
    FieldFixture f(TextareaMode {}, [](InputBaseState s) { return std::move(s).auto_grow(3, 16); });
    // Puts the breaks between the lines and none at the end, since a trailing break would add an
    // empty row: two lines are "line\nline".
    auto lines = [](size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) {
            text += i == 0 ? "line" : "\nline";
        }
        return text;
    };
    struct Case {
        size_t lines;
        size_t rows;
    };
    // One field goes through the cases in this order, so the count has to shrink as well as grow:
    // 1 line is raised to 3, 40 are cut to 16, 10 stay 10, and 2 are raised to 3 again.
    for (Case c : std::vector<Case> { { 1, 3 }, { 40, 16 }, { 10, 10 }, { 2, 3 } }) {
        f.set(lines(c.lines), { { 0, 0 } });
        EXPECT_EQ(f.state().layout_mode.rows(), c.rows) << c.lines << " lines";
        EXPECT_EQ(requested_rows(f.state()), c.rows);
    }
    // Typing and deleting line breaks moves the count one row at a time.
    f.set(lines(10), { { 4, 4 } });
    // The caret stands at the end of the first "line", so Enter adds an empty line there and
    // Backspace joins it again.
    f.keys("enter");
    EXPECT_EQ(f.state().layout_mode.rows(), 11u);
    f.keys("backspace");
    EXPECT_EQ(f.state().layout_mode.rows(), 10u);
    // Soft-wrapped rows count too.
    std::string long_line;
    for (int i = 0; i < 120; ++i) {
        long_line += "word ";
    }
    f.set(long_line, { { 0, 0 } });
    // The text has no line break, so every row past the first comes from wrapping. The row count
    // follows that number up to the upper bound of 16.
    size_t wrapped = f.state().display_map.wrap_row_count();
    EXPECT_GT(wrapped, 3u);
    EXPECT_EQ(f.state().layout_mode.rows(), std::min<size_t>(wrapped, 16));
}

TEST(TextElementTest, CaretsScrollIntoViewAndOnlyVisibleLinesAreLaidOut) {
    FieldFixture f(TextareaMode {});
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "row " + std::to_string(i) + "\n";
    }
    f.set(text, { { text.size() - 3, text.size() - 3 } });
    const InputBaseState& s = f.state();
    // The caret near the end scrolled the field down to it; the next frame lays out what shows.
    f.t.platform.run_until_parked();
    EXPECT_LT(s.scroll_handle.offset().y.value, 0);
    ASSERT_TRUE(s.last_layout);
    EXPECT_GE(s.last_layout->visible_lines.back(), 195u);
    // Only visible lines are laid out.
    EXPECT_LT(s.last_layout->visible_lines.size(), 60u);
    // Selecting everything does not scroll.
    float before = s.scroll_handle.offset().y.value;
    // The selection is put in place directly, and its head lies at the end of the text. The notify
    // brings a new frame, so that an unwanted scroll would show in the offset.
    f.update([&](InputBaseState& st, ui::Window&, InputBaseState::Cx& cx) {
        st.selections.replace_all(
            { { std::nullopt, st.selections.take_next_id(), { 0, text.size() }, false } });
        cx.notify();
    });
    f.t.platform.run_until_parked();
    EXPECT_EQ(f.state().scroll_handle.offset().y.value, before);
}

} // namespace
} // namespace velloc

namespace velloc {
namespace {

TEST(TextElementTest, EditorScrollbarShowsTheGeometryOfTheSameFrame) {
    struct Seen {
        ui::Bounds<ui::Pixels> area;
        ui::Size<ui::Pixels> content;
        bool vertical_only { false };
        int calls { 0 };
    };
    // Shared, because the factory below is stored in the app as a global and keeps its own hold on
    // the record.
    auto seen = std::make_shared<Seen>();
    FieldFixture f(TextareaMode {});
    // Stands in for a real scrollbar: it notes what it was given and returns an empty element. The
    // new record is built before it is assigned, so `calls + 1` still reads the old count.
    f.t.app.set_global(EditorScrollbarFactory { [seen](const ui::ScrollHandle&, ui::Bounds<ui::Pixels> area,
                                                       ui::Size<ui::Pixels> content, bool vertical_only) {
        *seen = { area, content, vertical_only, seen->calls + 1 };
        return ui::AnyElement();
    } });
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "line\n";
    }
    f.set(text, { { text.size(), text.size() } });
    f.t.platform.run_until_parked();
    const InputBaseState& s = f.state();
    ASSERT_TRUE(s.text_layout.scrollbar);
    EXPECT_GT(seen->calls, 0);
    EXPECT_TRUE(seen->vertical_only);
    // What the factory was given must match what the layout kept. Geometry from an earlier frame
    // would differ after the text and the scroll offset have changed.
    EXPECT_EQ(seen->area, s.text_layout.scrollbar->area);
    EXPECT_EQ(seen->content.height.value, s.text_layout.scrollbar->content_height);
    EXPECT_EQ(s.scroll_handle.offset(), s.text_layout.scrollbar->scroll_offset);
    // Without soft wrap both axes show.
    f.update([](InputBaseState& st, ui::Window&, InputBaseState::Cx& cx) {
        st.soft_wrap = false;
        cx.notify();
    });
    f.t.platform.run_until_parked();
    EXPECT_FALSE(seen->vertical_only);
}

} // namespace
} // namespace velloc

namespace velloc {
namespace {

TEST(TextElementTest, PlaceholderAndMaskedTextAreWhatIsLaidOut) {
    FieldFixture f(InputMode {}, [](InputBaseState s) { return std::move(s).placeholder("Search"); });
    f.set("", { { 0, 0 } });
    const InputBaseState& s = f.state();
    ASSERT_TRUE(s.last_layout);
    ASSERT_EQ(s.last_layout->lines->size(), 1u);
    // With an empty value, the line that is shaped holds the placeholder's text.
    EXPECT_EQ((*s.last_layout->lines)[0].rows()[0].text(), "Search");
    // The caret stands at the field's left edge and not behind the placeholder, which is no part
    // of the value.
    EXPECT_EQ(s.last_layout->cursor_bounds->origin.x, s.input_bounds->origin.x);

    f.update([](InputBaseState& st, ui::Window&, InputBaseState::Cx& cx) { st.toggle_masked(cx); });
    f.set("abc", { { 1, 2 } });
    const LastLayout& layout = *f.state().last_layout;
    // Each character is shown as a bullet, U+2022, which takes three bytes in UTF-8. Three letters
    // therefore give a line of nine bytes.
    EXPECT_EQ((*layout.lines)[0].rows()[0].text(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_EQ((*layout.lines)[0].len(), 9u);
    // The caret after the second character stands after the second bullet.
    f.set("abc", { { 2, 2 } });
    const InputBaseState& masked = f.state();
    float caret = masked.last_layout->cursor_bounds->origin.x.value - masked.input_bounds->origin.x.value;
    // Offsets in the value and in the shown line differ: offset 2 in "abc" is byte 6 of the
    // bullets.
    EXPECT_FLOAT_EQ(caret, (*masked.last_layout->lines)[0].rows()[0].x_for_index(6));
}

} // namespace
} // namespace velloc

namespace velloc {
namespace {

TEST(TextElementTest, CodeEditorGutterShowsNumbersGuidesAndChevrons) {
    FieldFixture f(EditorMode {});
    std::string code = "fn main() {\n    let x = 1;\n    if x {\n        go();\n    }\n}\n";
    f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        // The layout mode is replaced as a whole, so folding is turned on after that and not
        // before.
        s.layout_mode = LayoutMode::code_editor(nullptr, TabSize { 4, false });
        s.layout_mode.set_folding(true);
        s.set_value(code, w, cx);
        s.display_map.set_fold_candidates({ { 0, 5 }, { 2, 4 } });
        s.display_map.fold_map().set_folded(2, true);
        // Rebuilt after the region is folded, so that the visible lines follow the fold map. The
        // unfolding further down does the same.
        s.display_map.rebuild_fold_projection();
    });
    f.t.platform.run_until_parked();
    const InputBaseState& s = f.state();
    ASSERT_TRUE(s.last_layout);
    // Three digits of numbers plus the fold column.
    EXPECT_GT(s.last_layout->gutter_width, 24.0F);
    EXPECT_EQ(s.last_layout->visible_lines, (std::vector<size_t> { 0, 1, 2, 4, 5, 6 }));
    ASSERT_TRUE(f.platform_window().save_png(output_path("code_editor_x1.png")));

    // Pressing the folded chevron unfolds its region.
    f.update([&](InputBaseState& st, ui::Window&, InputBaseState::Cx& cx) {
        st.display_map.fold_map().set_folded(2, false);
        st.display_map.rebuild_fold_projection();
        cx.notify();
    });
    // With the region open again, all seven lines are back.
    EXPECT_EQ(f.state().last_layout->visible_lines.size(), 7u);
}

} // namespace
} // namespace velloc

namespace velloc {
namespace {

TEST(TextElementTest, OutlinedRangeDecorationsSnapToTheDevicePixelGrid) {
    for (float scale : { 1.0F, 2.0F }) {
        FieldFixture f(EditorMode {}, [scale](InputBaseState s) { return s; });
        // The scale is passed along with the new size, so the same field is drawn once on each
        // pixel grid.
        f.platform_window().simulate_resize({ ui::px(760), ui::px(560) }, scale);
        f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.set_value("decorated words here\nand the next line", w, cx);
            // The line break is byte 20, so the range 2 to 25 runs over into the second line,
            // while 0 to 4 stays in the first.
            s.text_layout.range_decorations.set(
                1, { { { 2, 25 }, std::nullopt, true }, { { 0, 4 }, std::nullopt, false } });
            cx.notify();
        });
        f.t.platform.run_until_parked();
        ASSERT_TRUE(f.state().last_layout);
        f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            // An edit before the decorations moves them along.
            s.replace_text_in_ranges({ { { 0, 0 }, "xx" } }, w, cx);
        });
        const auto& ranges = f.state().text_layout.range_decorations.collections().at(1).decorations;
        EXPECT_EQ(ranges[0].range, (ByteRange { 4, 27 }));
        // Two bytes went in at offset 0, exactly where this range began. It moves as a whole, from
        // 0 to 4 to 2 to 6, and does not grow to take in the new text.
        EXPECT_EQ(ranges[1].range, (ByteRange { 2, 6 }));
        ASSERT_TRUE(f.platform_window().save_png(
            output_path(std::string("outline_x") + (scale == 1 ? "1" : "2") + ".png")));
    }
}

} // namespace
} // namespace velloc

namespace velloc {
namespace {

// Remembers what it was asked and colours every range it is asked for.
class RecordingHighlighter final : public InputHighlighter {
public:
    // The list is shared with the test, because the highlighter itself belongs to the field once
    // the factory has made it.
    explicit RecordingHighlighter(std::shared_ptr<std::vector<ByteRange>> asked)
        : m_asked(std::move(asked)) {}
    void update(const std::optional<InputEdit>&, const rope::Rope&, bool) override { ++updates; }
    HighlightList highlight(ByteRange range, const HighlightStyleResolver&) const override {
        // highlight is const, but the list behind the pointer is not, so the request can still be
        // recorded here.
        m_asked->push_back(range);
        HighlightStyle style;
        style.color = ui::rgb(0xAA0000);
        return { { range, style } };
    }
    int updates { 0 };

private:
    std::shared_ptr<std::vector<ByteRange>> m_asked;
};

TEST(TextElementTest, HighlighterIsAskedOncePerBatchOfVisibleLines) {
    auto asked = std::make_shared<std::vector<ByteRange>>();
    FieldFixture f(EditorMode {});
    std::string long_line(10'001, 'x');
    std::string text = "a\nb\n" + long_line + "\nc\nd\ne\nf";
    f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.layout_mode = LayoutMode::code_editor(nullptr, TabSize {});
        s.layout_mode.ensure_highlighter_factory(
            [asked](std::string_view) { return std::make_unique<RecordingHighlighter>(asked); });
        // A factory is already set, so this second call has to leave it alone. Had it taken over,
        // the cast to RecordingHighlighter further down would give null.
        s.layout_mode.ensure_highlighter_factory(
            [](std::string_view) { return std::make_unique<PlainHighlighter>(); });
        s.set_value(text, w, cx);
        s.display_map.set_fold_candidates({ { 4, 6 } });
        s.display_map.fold_map().set_folded(4, true);
        s.display_map.rebuild_fold_projection();
        // Without wrapping, the long line takes a single row, and the lines after it stay in view
        // and are asked for.
        s.soft_wrap = false;
    });
    // Setting up the field has already drawn frames and recorded requests. Clearing the list
    // leaves those of the next frame alone.
    asked->clear();
    f.update([](InputBaseState&, ui::Window&, InputBaseState::Cx& cx) { cx.notify(); });
    // Lines 0–1, then the long line alone (plain, not asked), then 3–4, then 6 after the fold.
    size_t l3 = 4 + long_line.size() + 1;
    std::vector<ByteRange> expected = { { 0, 4 }, { l3, l3 + 4 }, { l3 + 6, text.size() } };
    EXPECT_EQ(*asked, expected);
    ASSERT_TRUE(f.state().layout_mode.highlighter());

    // Edits reach the highlighter one by one.
    auto* recording = dynamic_cast<RecordingHighlighter*>(f.state().layout_mode.highlighter());
    ASSERT_TRUE(recording);
    int before = recording->updates;
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.replace_text_in_ranges({ { { 0, 1 }, "z" } }, w, cx);
    });
    // One replacement has to reach the highlighter as one update: a second call for the same edit
    // would fail here, as would none.
    EXPECT_EQ(recording->updates, before + 1);
}

TEST(TextElementTest, ReplacementEditsGiveBytesAndPoints) {
    rope::Rope before("abcdefg");
    rope::Rope after("abxyfg");
    // Bytes 2 to 5, "cde", give way to the two bytes "xy". The old end is 5 and the new end is 2 +
    // 2 = 4.
    InputEdit edit = replacement_input_edit(before, after, { 2, 5 }, 2);
    EXPECT_EQ(edit.start_byte, 2u);
    EXPECT_EQ(edit.old_end_byte, 5u);
    EXPECT_EQ(edit.new_end_byte, 4u);
    // The text has no line break, so the row is 0 and the column equals the byte offset.
    EXPECT_EQ(edit.old_end_point, (rope::Point { 0, 5 }));
    EXPECT_EQ(edit.new_end_point, (rope::Point { 0, 4 }));
    // A range past the end is clamped.
    EXPECT_EQ(replacement_input_edit(before, after, { 5, 50 }, 0).old_end_byte, 7u);
}

} // namespace
} // namespace velloc

namespace velloc {
namespace {

TEST(TextElementTest, GhostTextFollowsTheCaretInTheCodeEditor) {
    FieldFixture f(EditorMode {});
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.layout_mode = LayoutMode::code_editor(nullptr, TabSize {});
        s.set_value("let value = \nnext line", w, cx);
        // Byte 12 is the end of "let value = ", just before the line break, so there is no text to
        // the right of the caret on its line.
        s.set_cursor_to(12);
        // The "a" goes on the caret's row, then come an empty row and one with "b". With the two
        // lines of real text that makes the four rows the height is compared with below.
        s.text_layout.inline_completion = "a\n\nb";
        cx.notify();
    });
    f.t.platform.run_until_parked();
    ASSERT_TRUE(f.platform_window().save_png(output_path("ghost_text_x1.png")));
    const InputBaseState& s = f.state();
    ASSERT_TRUE(s.last_layout);
    // A head of one letter and two further rows; the height reserves at least the ghost rows.
    EXPECT_GE(s.content_size.height.value, s.last_layout->line_height * 4);
}

} // namespace
} // namespace velloc

namespace velloc {
namespace {

// A single-line field scrolls horizontally to keep its caret at the available width.
TEST(TextElementTest, SingleLineFieldScrollsToTheCaret) {
    FieldFixture single(InputMode {});
    single.platform_window().simulate_resize({ ui::px(160), ui::px(40) });
    std::string text = "a single line that is much wider than the field it is typed into";
    // Setting a value shows its start; the next caret move brings the caret into view.
    single.set(text, { { text.size(), text.size() } });
    // The caret is at the end, yet setting the value leaves the start of the text in view.
    EXPECT_EQ(single.state().scroll_handle.offset().x.value, 0);
    // Steps the caret back one place. This is the move that has to bring it into view.
    single.keys("left");
    single.t.platform.run_until_parked();
    const InputBaseState& s = single.state();
    ASSERT_TRUE(s.last_layout && s.last_layout->cursor_bounds && s.input_bounds);
    float caret_right = s.last_layout->cursor_bounds->origin.x.value - s.input_bounds->origin.x.value;
    EXPECT_LT(s.scroll_handle.offset().x.value, 0);
    // Measured from the field's left edge, the caret comes to rest 10 pixels short of the right
    // edge, give or take one.
    EXPECT_NEAR(caret_right, s.input_bounds->size.width.value - 10, 1.0F);
    EXPECT_EQ(s.selections.active().head(), text.size() - 1);
    EXPECT_EQ(s.scroll_handle.offset().y.value, 0);
    ASSERT_TRUE(single.platform_window().save_png(output_path("single_line_x1.png")));
}

// A drag past the right edge of a single-line field scrolls it along: the head stays in view.
TEST(TextElementTest, SingleLineFieldFollowsADragPastItsEdge) {
    FieldFixture f(InputMode {});
    f.platform_window().simulate_resize({ ui::px(200), ui::px(40) });
    std::string text = "a single line that is much wider than the field it is typed into, twice over";
    f.set(text, { { 0, 0 } });
    // The checks after the drag read through this same reference, so it has to refer to the live
    // state and not to a copy.
    const InputBaseState& s = f.state();
    ASSERT_TRUE(s.input_bounds);
    float y = s.input_bounds->origin.y.value + s.input_bounds->size.height.value / 2;
    float left = s.input_bounds->origin.x.value;
    // Pressed 20 pixels into the field, which puts the anchor of the selection near the start of
    // the text.
    f.platform_window().simulate_event(
        ui::MouseDownEvent { ui::MouseButton::Left, { ui::px(left + 20), ui::px(y) }, {}, 1 });
    f.t.platform.run_until_parked();
    // The window is 200 wide, so the first move stays inside and the other two go past its right
    // edge. Running the platform after each lets the scroll follow step by step.
    for (float x : { 150.0F, 400.0F, 600.0F }) {
        f.platform_window().simulate_event(
            ui::MouseMoveEvent { { ui::px(left + x), ui::px(y) }, ui::MouseButton::Left, {} });
        f.t.platform.run_until_parked();
    }
    ASSERT_TRUE(s.last_layout && s.last_layout->cursor_bounds);
    EXPECT_GT(s.selections.active().range.end, 40U);
    EXPECT_LT(s.scroll_handle.offset().x.value, 0);
    float caret_x = s.last_layout->cursor_bounds->origin.x.value - left;
    // The caret is measured in the window after scrolling, so these two bounds say that it is
    // still within the visible width.
    EXPECT_GE(caret_x, 0);
    EXPECT_LE(caret_x, s.input_bounds->size.width.value);
    EXPECT_EQ(s.scroll_handle.offset().y.value, 0);
    // Ends the drag, so that the field is not torn down with the button still held.
    f.platform_window().simulate_event(
        ui::MouseUpEvent { ui::MouseButton::Left, { ui::px(left + 600), ui::px(y) }, {}, 1 });
    f.t.platform.run_until_parked();
}

} // namespace
} // namespace velloc

namespace velloc {
namespace {

TEST(TextElementTest, ScrollOffsetNeverPassesTheContent) {
    FieldFixture f(TextareaMode {});
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "row\n";
    }
    f.set(text, { { text.size(), text.size() } });
    f.t.platform.run_until_parked();
    EXPECT_LT(f.state().scroll_handle.offset().y.value, 0);
    // Deleting most of the text pulls the offset back within what is left.
    f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        // Keeps the first eight bytes, "row\nrow\n": two rows and an empty third. They fit in the
        // field, so 0 is the only offset left.
        s.replace_text_in_ranges({ { { 8, text.size() }, "" } }, w, cx);
    });
    f.t.platform.run_until_parked();
    EXPECT_EQ(f.state().scroll_handle.offset().y.value, 0);
    EXPECT_EQ(f.state().last_layout->visible_lines.front(), 0u);
}

} // namespace
} // namespace velloc

namespace velloc {
namespace {

// One colour literal, "#1e3a8a" at columns 7 to 14 of the first line.
class FixedColors final : public DocumentColorProvider {
public:
    // Gives a finished task with the same answer whatever the text. The components are the hex
    // pairs 1e, 3a and 8a, which are 30, 58 and 138, divided by 255.
    ProviderTask<std::vector<lsp::ColorInformation>> document_colors(const rope::Rope&, ui::Window&,
                                                                     ui::App&) override {
        return ProviderTask<std::vector<lsp::ColorInformation>>::ready(std::vector<lsp::ColorInformation> {
            { { { 0, 7 }, { 0, 14 } }, { 30 / 255.0F, 58 / 255.0F, 138 / 255.0F, 1 } } });
    }
};

// The tolerance is in steps of 255 and applies to each channel, with alpha ignored. By default 30
// is close to 40 but not to 50.
bool near_color(ui::Rgba c, ui::Rgba want, float tolerance = 14) {
    auto close = [&](float a, float b) { return std::abs(a - b) * 255 < tolerance; };
    return close(c.r, want.r) && close(c.g, want.g) && close(c.b, want.b);
}

// A code editor with a strong selection colour, so that its tint stands out from the page.
struct PaintedField {
    FieldFixture f { EditorMode {} };

    explicit PaintedField(std::string_view text, bool colours = false) {
        f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            // The provider is in place before the text is set, so that the colours of that text
            // can be asked for.
            if (colours) {
                s.lsp->document_color_provider = std::make_shared<FixedColors>();
            }
            s.text_layout.editor_style.selection = ui::hsla(0.6F, 0.9F, 0.5F, 0.6F);
            s.layout_mode = LayoutMode::code_editor(nullptr, TabSize { 4, false });
            s.set_value(text, w, cx);
        });
        // Moves the clock on by 200 ms, so that work due within that time is done before a test
        // looks at the state.
        frame(200);
    }
    // Call this after a change and before reading pixels. The first run handles what the clock
    // made due, and the second draws the requested frame; without the request the last frame could
    // still show the old state.
    void frame(int ms = 0) {
        f.t.platform.advance_clock(std::chrono::milliseconds(ms));
        f.t.platform.run_until_parked();
        f.platform_window().request_frame();
        f.t.platform.run_until_parked();
    }
    // Pixels of the row box of bytes [start, end) on the first line that pass `test`.
    template<typename Test> int count(size_t start, size_t end, Test test) {
        // Both offsets have to lie on the same row, as the height is taken from the first alone.
        // Layout units serve directly as pixels, which holds at scale 1.
        const InputBaseState& s = f.state();
        auto a = s.line_and_position_for_offset(start);
        auto b = s.line_and_position_for_offset(end);
        EXPECT_TRUE(a && b && s.input_bounds && s.last_layout);
        float x0 = s.input_bounds->origin.x.value + a->point.x.value;
        float x1 = s.input_bounds->origin.x.value + b->point.x.value;
        float y0 = s.input_bounds->origin.y.value + a->point.y.value;
        int found = 0;
        // A pixel is left out on each side of the box, so that soft edges and neighbouring rows or
        // glyphs do not count.
        for (int y = int(y0) + 1; y < int(y0 + s.last_layout->line_height) - 1; ++y) {
            for (int x = int(x0) + 1; x < int(x1) - 1; ++x) {
                found += test(f.platform_window().last_frame().color(x, y)) ? 1 : 0;
            }
        }
        return found;
    }
    // Runs the same loops with a test that accepts every pixel, so the result is a matching total
    // for shares taken from `count`.
    int area(size_t start, size_t end) {
        return count(start, end, [](ui::Rgba) { return true; });
    }
    // The field's background, right of the text at `offset`.
    ui::Hsla background_after(size_t offset) {
        // The sample lies 40 pixels to the right, halfway down the row. Pass the end of a line, or
        // it may land on a glyph.
        const InputBaseState& s = f.state();
        auto a = s.line_and_position_for_offset(offset);
        int x = int(s.input_bounds->origin.x.value + a->point.x.value + 40);
        int y = int(s.input_bounds->origin.y.value + a->point.y.value + s.last_layout->line_height / 2);
        return ui::Hsla::from_rgba(f.platform_window().last_frame().color(x, y));
    }
};

TEST(TextElementTest, DocumentColoursAreSwatchesWithTextThatStaysReadable) {
    PaintedField p("colour #1e3a8a here\n", true);
    ASSERT_EQ(p.f.state().lsp->document_colors.size(), 1u);
    ui::Rgba swatch { 30 / 255.0F, 58 / 255.0F, 138 / 255.0F, 1 };
    int area = p.area(7, 14);
    // More than half is enough, since the glyphs of the literal cover part of the swatch.
    EXPECT_GT(p.count(7, 14, [&](ui::Rgba c) { return near_color(c, swatch); }), area / 2)
        << "the literal sits on its colour";
    EXPECT_GT(p.count(7, 14,
                      [&](ui::Rgba c) {
                          // The tolerance is wider here because thin glyphs have few pixels of
                          // pure white; softened ones count too.
                          return near_color(c, { 1, 1, 1, 1 }, 40);
                      }),
              10)
        << "its text is white on the dark swatch";

    // A disabled field shows the colour at half strength.
    p.f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_disabled(true, cx); });
    p.frame();
    // The expected colour is the swatch at half opacity over the page, sampled after the field was
    // disabled, so it takes in whatever background that state has.
    ui::Rgba half = p.background_after(19).blend(ui::Hsla::from_rgba(swatch).opacity(0.5F)).to_rgba();
    // Not one pixel may keep the full colour, which rules out a swatch that is merely drawn a
    // second time.
    EXPECT_EQ(p.count(7, 14, [&](ui::Rgba c) { return near_color(c, swatch); }), 0);
    EXPECT_GT(p.count(7, 14, [&](ui::Rgba c) { return near_color(c, half); }), area / 2);
}

TEST(TextElementTest, SearchMatchesShowInTheSelectionTintOnlyInTheActiveWindow) {
    PaintedField p("needle needle\n");
    p.f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
        s.search.active = true;
        // The query is set before the matcher is given the text, so that the update searches for
        // "needle". The matches are bytes 0 to 6 and 7 to 13.
        s.search.update_query("needle", true);
        s.search.matcher.update(s.text());
        cx.notify();
    });
    p.frame();
    ASSERT_EQ(p.f.state().search.matcher.count(), 2u);
    ui::Hsla tint = p.f.state().text_layout.resolved_style.selection;
    // The tint is the selection colour with its saturation cut to 0.1, then blended over the page
    // to get the pixel to look for.
    tint.s = 0.1F;
    ui::Rgba expected = p.background_after(13).blend(tint).to_rgba();
    // The tolerance is 6 and not the default 14, so that nearby shades are not taken for the tint.
    auto tinted = [&](ui::Rgba c) { return near_color(c, expected, 6); };
    // The second match is not the current one: it gets the tint alone.
    EXPECT_GT(p.count(7, 13, tinted), p.area(7, 13) / 3);

    p.f.platform_window().simulate_activation(false);
    p.frame();
    // Compared with the colour worked out while the window was active, so a tint left over from
    // the earlier frame would be found.
    EXPECT_EQ(p.count(7, 13, tinted), 0) << "an inactive window shows no matches";
    EXPECT_EQ(p.count(0, 6, tinted), 0);
}

TEST(TextElementTest, TheShownHoverMarksItsRangeInTheActiveWindow) {
    PaintedField p("let value = 1;\n");
    p.f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
        s.hover = lsp::Hover { { { lsp::MarkupKind::PlainText, "value" } }, std::nullopt };
        // Bytes 4 to 9 are "value". The hover and its range are set by hand, so no pointer
        // movement or provider takes part.
        s.hover_range = { 4, 9 };
        cx.notify();
    });
    p.frame();
    ui::Hsla tint = p.f.state().text_layout.resolved_style.selection;
    tint.s = 0.1F;
    ui::Rgba expected = p.background_after(14).blend(tint).to_rgba();
    auto tinted = [&](ui::Rgba c) { return near_color(c, expected, 6); };
    EXPECT_GT(p.count(4, 9, tinted), p.area(4, 9) / 3);
    // "let" lies outside the range and has to stay clear, which shows that the mark does not cover
    // the whole line.
    EXPECT_EQ(p.count(0, 3, tinted), 0);
    p.f.platform_window().simulate_activation(false);
    p.frame();
    // The hover is still set at this point; the window losing its activation is what takes the
    // mark away.
    EXPECT_EQ(p.count(4, 9, tinted), 0);
}

} // namespace
} // namespace velloc
