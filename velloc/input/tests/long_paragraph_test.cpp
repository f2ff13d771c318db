// A paragraph long enough that the field shapes only the rows near its viewport, drawn and
// driven through the window beside a short text holding the same rows: the pixels, and where
// clicks, drags and typing land, must not tell the two apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ui/elements/view.h"
#include "ui/tests/test_app.h"
#include "velloc/input/actions.h"
#include "velloc/input/input_state.h"

namespace velloc {
namespace {

constexpr float field_width = 380;
constexpr float field_height = 260;
// The overlay scrollbar's strip at the right edge differs between the two on purpose.
constexpr float scrollbar_strip = 18;

std::string paragraph_text(size_t bytes, bool mixed_scripts) {
    static const char* const plain[] = { "a",    "long",  "paragraph", "pasted", "as",      "one",
                                         "line", "keeps", "going",     "with",   "longer",  "words",
                                         "and",  "short", "ones",      "in",     "between", "it" };
    static const char* const mixed[] = { "a",
                                         "long",
                                         "paragraph",
                                         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                                         "tab\t",
                                         "\xE6\xBC\xA2\xE5\xAD\x97",
                                         "\xF0\x9F\x8E\x89",
                                         "words",
                                         "and",
                                         "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                                         "short",
                                         "caf\xC3\xA9" };
    std::string text;
    std::uint32_t state = 777;
    while (text.size() < bytes) {
        state = state * 1664525U + 1013904223U;
        text +=
            mixed_scripts ? mixed[(state >> 16) % std::size(mixed)] : plain[(state >> 16) % std::size(plain)];
        text += ' ';
    }
    return text;
}

// One window showing one text area, focused, with the word "paragraph" decorated and, when
// asked, marks on its spaces and tabs.
struct ShownField {
    ui::test::TestApp t;
    ui::WindowHandle handle;
    std::optional<ui::Entity<InputBaseState>> field;

    ShownField(const std::string& text, float scale, bool show_whitespace = false) {
        t.platform.set_scale_factor(scale);
        input::state::init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(field_width), ui::px(field_height) } };
        handle = *t.app.open_window(options, [&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, TextareaMode {}).searchable_field(true);
            });
            ui::set_root_view(w, ui::AnyView(*field));
        });
        t.platform.run_until_parked();
        update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.text_layout.textarea_extras.range_finder = [](std::string_view all) {
                std::vector<ByteRange> found;
                for (size_t at = all.find("paragraph"); at != std::string_view::npos;
                     at = all.find("paragraph", at + 1)) {
                    found.push_back({ at, at + 9 });
                }
                return found;
            };
            s.text_layout.editor_style.selection = ui::hsla(0.6F, 0.9F, 0.6F, 0.35F);
            s.text_layout.editor_style.cursor = ui::hsla(0.6F, 0.9F, 0.45F, 1);
            s.text_layout.show_whitespace = show_whitespace;
            s.set_value(text, w, cx);
            s.focus(w, cx);
        });
    }
    template<typename F> void update(F f) {
        field->update(t.app, [&](InputBaseState& s, InputBaseState::Cx& cx) { f(s, t.window(handle), cx); });
        t.platform.run_until_parked();
    }
    const InputBaseState& state() { return field->read(t.app); }
    ui::HeadlessWindow& window() { return *t.platform.last_window(); }
    float line_height() { return state().last_layout->line_height; }
    const WrapRowList& rows() { return state().display_map.wrapper().line_entry(0)->item->wrap_rows; }
    bool shaped_in_part() { return (*state().last_layout->lines).front().is_partial(); }

    void wheel(float dy) {
        window().simulate_scroll_wheel({ ui::px(100), ui::px(100) }, { ui::ScrollUnit::Pixels, 0, dy });
        t.platform.run_until_parked();
    }
    void click(ui::Point<ui::Pixels> at) {
        window().simulate_click(at);
        t.platform.run_until_parked();
    }
    void drag(ui::Point<ui::Pixels> from, ui::Point<ui::Pixels> to) {
        window().simulate_drag(from, to);
        t.platform.run_until_parked();
    }
    void keys(std::string_view keystrokes) {
        window().simulate_keystrokes(keystrokes);
        t.platform.run_until_parked();
    }
    void type(std::string_view text) {
        window().simulate_input(text);
        t.platform.run_until_parked();
    }
    ByteRange selection() { return state().selections.active().range; }
    // The caret rectangle the platform's IME window is placed by.
    std::optional<ui::Bounds<ui::Pixels>> ime_caret() {
        ui::PlatformInputHandler* handler = window().input_handler();
        if (!handler) {
            return std::nullopt;
        }
        auto selected = handler->selected_text_range(false);
        if (!selected) {
            return std::nullopt;
        }
        return handler->bounds_for_range({ selected->range.end, selected->range.end });
    }
};

// Device pixels that differ between the two frames, right-hand scrollbar strip left out.
int differing_pixels(ShownField& a, ShownField& b, float scale) {
    const ui::PixelBuffer& pa = a.window().last_frame();
    const ui::PixelBuffer& pb = b.window().last_frame();
    if (pa.width() != pb.width() || pa.height() != pb.height()) {
        return -1;
    }
    int right = pa.width() - static_cast<int>(scrollbar_strip * scale);
    int differ = 0;
    for (int y = 0; y < pa.height(); ++y) {
        for (int x = 0; x < right; ++x) {
            differ += pa.pixel(x, y) != pb.pixel(x, y) ? 1 : 0;
        }
    }
    return differ;
}

void keep_pictures_if_differ(ShownField& a, ShownField& b, int differ, const std::string& name) {
    if (differ == 0) {
        return;
    }
    std::error_code error;
    auto dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    (void)a.window().save_png(dir / (name + "_long.png"));
    (void)b.window().save_png(dir / (name + "_short.png"));
}

struct Layout {
    const char* name;
    std::string indent;
    bool mixed_scripts;
    bool show_whitespace;
};

class LongParagraph : public ::testing::TestWithParam<float> {};

TEST_P(LongParagraph, ScrolledToItsMiddleItDrawsAndAnswersAsTheSameRowsInAShortText) {
    float scale = GetParam();
    for (const Layout& layout : { Layout { "prose", "", false, false },
                                  Layout { "hanging indent, mixed scripts, tabs", "    ", true, false },
                                  Layout { "mixed scripts with whitespace marks", "", true, true } }) {
        SCOPED_TRACE(layout.name);
        std::string text = "start " + paragraph_text(40'000, layout.mixed_scripts);
        ShownField a(layout.indent + text, scale, layout.show_whitespace);
        ASSERT_GT(a.rows().size(), 600U);
        ASSERT_TRUE(a.shaped_in_part()) << "a paragraph this long is shaped in part";

        // Row k of the long paragraph at the top of the viewport. A hanging indent is placed
        // by its row's first letter after the indent, which must be left-to-right in both.
        size_t k = a.rows().size() / 2;
        while (static_cast<unsigned char>(a.state().value()[a.rows()[k].start]) >= 0x80) {
            ++k;
        }
        size_t base = a.rows()[k].start;
        size_t end = a.rows()[k + 60].start;
        float lh = a.line_height();
        a.wheel(-static_cast<float>(k) * lh);
        ASSERT_FLOAT_EQ(a.state().scroll_handle.offset().y.value, -static_cast<float>(k) * lh);
        std::string lead = layout.indent;
        ShownField b(lead + a.state().value().substr(base, end - base), scale, layout.show_whitespace);
        ASSERT_EQ(b.rows().size(), 60U);
        for (size_t r = 1; r < 60; ++r) {
            ASSERT_EQ(b.rows()[r].start - lead.size(), a.rows()[k + r].start - base) << "row " << r;
        }
        auto to_long = [&](size_t offset) {
            return offset < lead.size() ? base : base + offset - lead.size();
        };

        // Clicks: row starts (continuation rows, past a hanging indent) and ends, the middle of a
        // row, the last row in view. The frames after each must match pixel for pixel.
        struct Click {
            const char* name;
            float x;
            float row;
        };
        float rows_in_view = std::floor(field_height / lh);
        int differ = 0;
        for (const Click& c :
             { Click { "middle of the first row", 150, 0 }, Click { "end of a row", field_width - 30, 2 },
               Click { "middle of a row", 150, 5 }, Click { "start of a row", 1, 7 },
               Click { "start of the second row", 1, 1 },
               Click { "last row in view", 120, rows_in_view - 1 } }) {
            SCOPED_TRACE(c.name);
            ui::Point<ui::Pixels> at { ui::px(c.x), ui::px((c.row + 0.5F) * lh) };
            a.click(at);
            b.click(at);
            EXPECT_EQ(a.selection().start, to_long(b.selection().start));
            EXPECT_EQ(a.state().active_affinity, b.state().active_affinity);
            EXPECT_EQ(a.state().scroll_handle.offset().y.value + static_cast<float>(k) * lh,
                      b.state().scroll_handle.offset().y.value);
            auto ime_a = a.ime_caret();
            auto ime_b = b.ime_caret();
            ASSERT_TRUE(ime_a && ime_b);
            EXPECT_EQ(*ime_a, *ime_b);
            differ = differing_pixels(a, b, scale);
            keep_pictures_if_differ(a, b, differ, "long_paragraph_click");
            EXPECT_EQ(differ, 0);
            // Back to row k at the top, as the short text's top.
            a.wheel(-static_cast<float>(k) * lh - a.state().scroll_handle.offset().y.value);
            b.wheel(-b.state().scroll_handle.offset().y.value);
        }

        // Keys that move by rows keep the caret's x, into rows past the ones in view too.
        for (const char* keys : { "pagedown", "up up", "pageup", "down" }) {
            SCOPED_TRACE(keys);
            a.keys(keys);
            b.keys(keys);
            EXPECT_EQ(a.selection().start, to_long(b.selection().start));
            EXPECT_EQ(a.state().scroll_handle.offset().y.value + static_cast<float>(k) * lh,
                      b.state().scroll_handle.offset().y.value);
            differ = differing_pixels(a, b, scale);
            keep_pictures_if_differ(a, b, differ, "long_paragraph_keys");
            EXPECT_EQ(differ, 0);
        }
        a.wheel(-static_cast<float>(k) * lh - a.state().scroll_handle.offset().y.value);
        b.wheel(-b.state().scroll_handle.offset().y.value);

        // A drag over several rows selects and paints the same.
        ui::Point<ui::Pixels> from { ui::px(60), ui::px(1.5F * lh) };
        ui::Point<ui::Pixels> to { ui::px(200), ui::px(6.5F * lh) };
        a.drag(from, to);
        b.drag(from, to);
        EXPECT_EQ(a.selection().start, to_long(b.selection().start));
        EXPECT_EQ(a.selection().end, to_long(b.selection().end));
        EXPECT_GT(b.selection().end, b.selection().start + 100);
        differ = differing_pixels(a, b, scale);
        keep_pictures_if_differ(a, b, differ, "long_paragraph_drag");
        EXPECT_EQ(differ, 0) << "the selection's highlight";
        // A picture of the paragraph's middle with a selection, to look at.
        if (const char* dir = std::getenv("QUENZA_SCREENSHOT_DIR"); dir && !layout.indent.empty()) {
            std::string name = std::string("long_paragraph_middle_x") + (scale == 1.0F ? "1" : "2") + ".png";
            EXPECT_TRUE(a.window().save_png(std::filesystem::path(dir) / name));
        }

        // Typing at a click re-wraps the rows below the same way.
        ui::Point<ui::Pixels> caret { ui::px(90), ui::px(3.5F * lh) };
        a.click(caret);
        b.click(caret);
        a.type("typed words here ");
        b.type("typed words here ");
        EXPECT_EQ(a.selection().start, to_long(b.selection().start));
        differ = differing_pixels(a, b, scale);
        keep_pictures_if_differ(a, b, differ, "long_paragraph_typed");
        EXPECT_EQ(differ, 0) << "after typing";

        // The matches of a search, the current one stronger, are painted the same.
        for (ShownField* f : { &a, &b }) {
            f->update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
                s.search_query_changed("words", true, cx);
                // The current match: the first one after the caret, in both texts the same.
                s.search.matcher.update_cursor_by_offset(s.cursor_offset());
                cx.notify();
            });
        }
        ASSERT_GT(b.state().search.matcher.count(), 3U);
        ASSERT_TRUE(a.state().search.matcher.current_match() && b.state().search.matcher.current_match());
        EXPECT_EQ(a.state().search.matcher.current_match()->start,
                  to_long(b.state().search.matcher.current_match()->start));
        EXPECT_EQ(a.state().scroll_handle.offset().y.value + static_cast<float>(k) * lh,
                  b.state().scroll_handle.offset().y.value);
        differ = differing_pixels(a, b, scale);
        keep_pictures_if_differ(a, b, differ, "long_paragraph_search");
        EXPECT_EQ(differ, 0) << "search matches";
    }
}

// Typing while the view is scrolled far from the caret inserts at the caret and brings the view
// back to it, drawn as the same rows of a short text at the same place.
TEST_P(LongParagraph, TypingWhileScrolledAwayBringsTheCaretBackIntoView) {
    float scale = GetParam();
    ShownField a(paragraph_text(40'000, false), scale);
    float lh = a.line_height();
    size_t k = a.rows().size() / 2;
    size_t base = a.rows()[k].start;
    a.wheel(-static_cast<float>(k) * lh);
    ui::Point<ui::Pixels> at { ui::px(140), ui::px(4.5F * lh) };
    a.click(at);
    size_t caret = a.selection().start;
    std::string rows_from_k = a.state().value().substr(base, a.rows()[k + 60].start - base);
    a.wheel(-300 * lh);
    ASSERT_FLOAT_EQ(a.state().scroll_handle.offset().y.value, -static_cast<float>(k + 300) * lh);
    a.type("Q");
    EXPECT_EQ(a.state().value().substr(caret, 1), "Q");
    float top = a.state().scroll_handle.offset().y.value;
    EXPECT_GT(top, -static_cast<float>(k + 10) * lh) << "scrolled back up to the caret";
    auto ime = a.ime_caret();
    ASSERT_TRUE(ime);
    EXPECT_GE(ime->origin.y.value, 0);
    EXPECT_LE(ime->origin.y.value + ime->size.height.value, field_height);

    // The short text from row k, typed into at the same place and scrolled as far.
    ShownField b(rows_from_k, scale);
    b.click(at);
    EXPECT_EQ(b.selection().start + base, caret);
    b.type("Q");
    b.wheel(top + static_cast<float>(k) * lh - b.state().scroll_handle.offset().y.value);
    ASSERT_FLOAT_EQ(b.state().scroll_handle.offset().y.value, top + static_cast<float>(k) * lh);
    // Both carets blink in step: the same time passed since each was typed at.
    int differ = differing_pixels(a, b, scale);
    keep_pictures_if_differ(a, b, differ, "long_paragraph_scrolled_away");
    EXPECT_EQ(differ, 0);
}

// A drag that leaves the window far below the rows laid out ends the selection on the last row
// laid out below the view, not at the end of the paragraph or nowhere.
TEST_P(LongParagraph, DragFarBelowTheWindowEndsOnARowLaidOutBelowTheView) {
    float scale = GetParam();
    ShownField a(paragraph_text(40'000, false), scale);
    float lh = a.line_height();
    size_t k = a.rows().size() / 2;
    a.wheel(-static_cast<float>(k) * lh);
    ui::Point<ui::Pixels> from { ui::px(60), ui::px(2.5F * lh) };
    a.drag(from, { ui::px(200), ui::px(field_height * 6) });
    ByteRange selected = a.selection();
    size_t rows_in_view = static_cast<size_t>(field_height / lh);
    EXPECT_GT(selected.start, a.rows()[k + 2].start);
    EXPECT_LT(selected.start, a.rows()[k + 3].start);
    EXPECT_GT(selected.end, a.rows()[k + rows_in_view].start) << "past the rows in view";
    EXPECT_LT(selected.end, a.rows()[k + 6 * rows_in_view].start) << "within the rows laid out";
}

// A cursor far below the view, in rows of the paragraph no other reason shapes, moves from its
// own column: every vertical move lands where it lands in an 8 KB paragraph with the same first
// rows, which is shaped whole.
TEST(LongParagraphCursors, FarCursorsMoveAsInAParagraphShapedWhole) {
    for (const char* keys :
         { "down", "up", "pagedown", "pageup", "shift-down", "cmd-shift-down", "cmd-shift-up" }) {
        SCOPED_TRACE(keys);
        auto moved = [&](size_t bytes, bool partial) {
            ShownField f(paragraph_text(bytes, false), 1);
            EXPECT_EQ(f.shaped_in_part(), partial);
            size_t far = f.rows()[100].start + 17;
            f.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
                s.selections.replace_all({ CursorSelection::caret(0, 30), CursorSelection::caret(1, far) });
                cx.notify();
            });
            f.keys(keys);
            std::vector<ByteRange> ranges;
            for (const auto& selection : f.state().selections.all()) {
                ranges.push_back(selection.range);
            }
            std::sort(ranges.begin(), ranges.end(),
                      [](ByteRange a, ByteRange b) { return a.start < b.start; });
            return std::pair { ranges, f.rows()[101].start };
        };
        auto [whole, row_101] = moved(8'000, false);
        auto [in_part, unused] = moved(40'000, true);
        EXPECT_EQ(in_part, whole);
        if (std::string_view(keys) == "down") {
            EXPECT_GT(whole.back().start, row_101 + 10) << "the column is kept, not the row's start";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, LongParagraph, ::testing::Values(1.0F, 2.0F));

} // namespace
} // namespace velloc
