// The rich-text view element in a window: its state kept under its id, Copy and Select All
// through the "TextView" key context (reaching outer handlers when it has nothing to take),
// double and triple clicks, links, line limits and theme changes, all by drawing frames and
// sending input.

#include <gtest/gtest.h>

#include <filesystem>

#include "velloc/input/actions.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/tests/document_page.h"
#include "velloc/text/tests/screenshot.h"
#include "velloc/text/text_view.h"
#include "velloc/theme.h"

namespace velloc {
namespace {

constexpr std::string_view linked_paragraph =
    "Press the [docs link](https://example.com/docs) or run `make test` before shipping words.";

struct ViewWindow {
    std::optional<ui::Entity<TextViewState>> state;
    std::function<TextView(TextView)> configure = [](TextView view) { return view; };
    std::optional<std::string> text;
    int outer_copies = 0;
    int outer_select_alls = 0;
    test::WindowFixture fixture;

    explicit ViewWindow(std::optional<std::string> source,
                        ui::Size<ui::Pixels> size = { ui::px(400), ui::px(300) })
        : text(std::move(source)),
          fixture([this](ui::Window&, ui::App& app) { return build(app); }, false, size) {}

    ui::AnyElement build(ui::App& app) {
        if (!state) {
            state = app.new_entity<TextViewState>([&](ui::Context<TextViewState>& cx) {
                return TextViewState(TextViewFormat::Markdown, "", cx);
            });
        }
        return ui::into_any_element(
            ui::div()
                .size_full()
                .bg(ui::white())
                .text_color(ui::black())
                .text_size(ui::px(14))
                .line_height(ui::px(20))
                .p(ui::px(10))
                .on_action<input::Copy>([this](const input::Copy&, ui::Window&, ui::App&) { ++outer_copies; })
                .on_action<input::SelectAll>(
                    [this](const input::SelectAll&, ui::Window&, ui::App&) { ++outer_select_alls; })
                .child(configure(
                    (text ? TextView::markdown("view", SharedString(*text)) : TextView::markdown("view"))
                        .state(*state))));
    }
    ui::App& app() { return fixture.app(); }
    const TextViewState& read() { return state->read(app()); }
    void focus() { fixture.focus(read().focus_handle()); }
    std::optional<std::string> clipboard() {
        auto item = app().read_from_clipboard();
        return item ? item->text() : std::nullopt;
    }
    // Where the painted pixels of a colour are, in logical coordinates.
    std::optional<ui::Bounds<float>> painted(ui::Hsla color) {
        auto wanted = color.to_rgba();
        const auto& frame = fixture.platform_window().last_frame();
        float width = fixture.window().bounds().size.width.value;
        return test::painted_area(frame, width, [&](ui::Rgba c) {
            return std::abs(c.r - wanted.r) < 0.02f && std::abs(c.g - wanted.g) < 0.02f &&
                   std::abs(c.b - wanted.b) < 0.02f;
        });
    }
};

TEST(TextView, CopyAndSelectAllReachOuterHandlersWhenTheViewHasNothingToTake) {
    ViewWindow w { std::string(linked_paragraph) };
    w.focus();
    w.fixture.press("cmd-c");
    EXPECT_EQ(w.outer_copies, 1);
    EXPECT_FALSE(w.clipboard());

    // Select all, then Copy takes the whole text.
    w.fixture.press("cmd-a");
    EXPECT_EQ(w.outer_select_alls, 0);
    w.fixture.press("cmd-c");
    EXPECT_EQ(w.outer_copies, 1);
    EXPECT_EQ(w.clipboard(), "Press the docs link or run make test before shipping words.");

    // A view that cannot be selected lets Select All through.
    ViewWindow fixed { std::string(linked_paragraph) };
    fixed.configure = [](TextView view) { return std::move(view).selectable(false); };
    fixed.fixture.redraw();
    fixed.focus();
    fixed.fixture.press("cmd-a");
    EXPECT_EQ(fixed.outer_select_alls, 1);
    EXPECT_FALSE(fixed.read().all_selected());
}

TEST(TextView, DoubleClickSelectsAWordAndTripleClickTheLine) {
    ViewWindow w { std::string(linked_paragraph) + "\n\nSecond paragraph." };
    w.fixture.redraw();
    auto style = TextViewStyle::from_colors(Theme::global(w.app()).tokens.colors, false);
    // "Press" starts the first row at the page's padding.
    w.fixture.platform_window().simulate_click({ ui::px(16), ui::px(20) }, ui::MouseButton::Left, 2);
    w.fixture.redraw();
    EXPECT_EQ(w.read().multi_click_text(), "Press");
    auto selected = w.painted(ui::white().blend(style.selection_color));
    ASSERT_TRUE(selected);
    EXPECT_LT(selected->size.width, 60);
    EXPECT_LT(selected->size.height, 25);
    w.focus();
    w.fixture.press("cmd-c");
    EXPECT_EQ(w.clipboard(), "Press");

    w.fixture.platform_window().simulate_click({ ui::px(16), ui::px(20) }, ui::MouseButton::Left, 3);
    w.fixture.redraw();
    w.fixture.press("cmd-c");
    // Inline code makes the paragraph a flow: its first row, not "words." on the second.
    EXPECT_EQ(w.clipboard(), "Press the docs link or run make test before shipping");
}

// A triple click in a paragraph laid out as a flow (inline code with links or math around it)
// selects the clicked line; in a paragraph of plain or linked text, the whole paragraph.
TEST(TextView, TripleClickSelectsTheLineOfAFlowAndAPlainParagraphWhole) {
    struct Case {
        const char* name;
        const char* source;
        bool line;
    };
    const Case cases[] = {
        { "inline code",
          "Alpha bravo `charlie` delta echo foxtrot golf hotel india juliet kilo lima mike november "
          "oscar papa quebec romeo sierra tango whiskey",
          true },
        { "code and a link",
          "Alpha [bravo](https://example.com/b) `charlie` delta echo foxtrot golf hotel india juliet "
          "kilo lima mike november oscar papa quebec romeo sierra tango whiskey",
          true },
        { "code and math",
          "Alpha $x^2$ bravo `charlie` delta echo foxtrot golf hotel india juliet kilo lima mike "
          "november oscar papa quebec romeo sierra tango whiskey",
          true },
        { "linked text",
          "Alpha [bravo](https://example.com/b) charlie delta echo foxtrot golf hotel india juliet "
          "kilo lima mike november oscar papa quebec romeo sierra tango whiskey",
          false },
    };
    for (const Case& c : cases) {
        ViewWindow w { std::string(c.source), { ui::px(220), ui::px(300) } };
        w.fixture.redraw();
        w.focus();
        // The second row: rows are about 20 px high from the page's padding.
        w.fixture.platform_window().simulate_click({ ui::px(30), ui::px(40) }, ui::MouseButton::Left, 3);
        w.fixture.redraw();
        w.fixture.press("cmd-c");
        std::string copied = w.clipboard().value_or("");
        EXPECT_FALSE(copied.empty()) << c.name;
        if (c.line) {
            EXPECT_EQ(copied.find("Alpha"), std::string::npos) << c.name << ": " << copied;
            EXPECT_EQ(copied.find("whiskey"), std::string::npos) << c.name << ": " << copied;
        } else {
            EXPECT_TRUE(copied.starts_with("Alpha bravo charlie")) << c.name << ": " << copied;
            EXPECT_NE(copied.find("whiskey"), std::string::npos) << c.name << ": " << copied;
        }
    }
}

// Inline code is one unbreakable unit while it fits the row, drawn in a rounded box from its
// cap height to a little below its baseline; code longer than a row breaks at its words.
TEST(TextView, InlineCodeKeepsTogetherInItsOwnBox) {
    ViewWindow w { "Before shipping, always run `make test` to check the build.\n\n"
                   "`a_very_long_identifier_without_any_spaces_in_it.and_more_of_it_here`" };
    const ui::Hsla code_color = ui::rgb(0x00c000);
    // Scrolling, the view lays its blocks out at its own width, whatever their longest word.
    w.configure = [&](TextView view) {
        TextViewStyle style;
        style.highlight.background_color = code_color;
        return std::move(view).style(style).scrollable(true);
    };
    for (float scale : { 1.0f, 2.0f }) {
        for (float width = 150; width <= 320; width += 2) {
            w.fixture.platform_window().simulate_resize({ ui::px(width + 20), ui::px(300) }, scale);
            w.fixture.redraw();
            // The first paragraph's rows (20 px each from y = 10) and the second's after a gap.
            const auto& frame = w.fixture.platform_window().last_frame();
            auto wanted = code_color.to_rgba();
            auto is_code = [&](ui::Rgba c) {
                return std::abs(c.r - wanted.r) < 0.02f && std::abs(c.g - wanted.g) < 0.02f &&
                       std::abs(c.b - wanted.b) < 0.02f;
            };
            auto boxes = test::painted_area(frame, width + 20, is_code);
            ASSERT_TRUE(boxes) << width;
            // The first box: from the top down to the first row without any code pixel.
            float s = float(frame.width()) / (width + 20);
            std::vector<std::pair<int, int>> bands;
            for (int y = 0; y < frame.height(); ++y) {
                bool any = false;
                for (int x = 0; x < frame.width() && !any; ++x) {
                    any = is_code(frame.color(x, y));
                }
                if (any && (bands.empty() || bands.back().second != y)) {
                    bands.push_back({ y, y + 1 });
                } else if (any) {
                    bands.back().second = y + 1;
                }
            }
            ASSERT_GE(bands.size(), 3u) << "width " << width << " scale " << scale;
            float first = float(bands[0].second - bands[0].first) / s;
            EXPECT_LT(first, 18) << "`make test` on one row in a cap-height box at width " << width;
            EXPECT_GT(first, 10) << width;
            // The long code breaks into rows, none wider than the view.
            EXPECT_LE(boxes->origin.x + boxes->size.width, width + 10 + 1) << width;
            // Its corners are rounded: the first box's top-left pixel shows the page.
            int left = frame.width();
            for (int y = bands[0].first; y < bands[0].second; ++y) {
                for (int x = 0; x < left; ++x) {
                    if (is_code(frame.color(x, y))) {
                        left = x;
                    }
                }
            }
            EXPECT_FALSE(is_code(frame.color(left, bands[0].first))) << "a square corner at " << width;
            if (width == 200) {
                test::save_screenshot(w.fixture.platform_window(),
                                      scale == 1 ? "render_inline_code_1x.png" : "render_inline_code_2x.png");
            }
        }
    }
}

// A footnote shows as one paragraph: the paragraphs written in it start on rows of their own,
// and a copy, plain or as Markdown, keeps their words apart.
TEST(TextView, AFootnotesParagraphsStayApart) {
    const std::string source = "Text[^n].\n\n[^n]: First.\n\n    Second para of note.\n";
    for (bool as_markdown : { false, true }) {
        SCOPED_TRACE(as_markdown);
        ViewWindow w { source };
        w.configure = [as_markdown](TextView view) {
            return std::move(view).copy_markdown_source(as_markdown);
        };
        w.fixture.redraw();
        const TextSelectionRun* note = nullptr;
        for (const TextSelectionRun& run : w.read().selection_adapter().frame()->hit_test_runs) {
            if (run.text->find("First.") != std::string::npos) {
                note = &run;
            }
        }
        ASSERT_TRUE(note);
        auto first = note->layout->position_for_index(note->text->find("First."));
        auto second = note->layout->position_for_index(note->text->find("Second"));
        ASSERT_TRUE(first && second);
        EXPECT_GE(second->y.value, first->y.value + 19) << "on the next row";
        EXPECT_LT(second->x.value, first->x.value) << "at the row's start";

        // A triple click selects the note; the copy is written from the selection.
        ui::Point<ui::Pixels> at { first->x + ui::px(2), first->y + ui::px(10) };
        for (int count = 1; count <= 3; ++count) {
            w.fixture.platform_window().simulate_click(at, ui::MouseButton::Left, count);
        }
        w.fixture.redraw();
        w.focus();
        w.fixture.press("cmd-c");
        std::string copied = w.clipboard().value_or("");
        if (as_markdown) {
            NodeContext context;
            auto copy = markdown::parse(copied, context);
            ASSERT_TRUE(copy) << copied;
            EXPECT_NE(copy->text().find("First.\nSecond para of note."), std::string::npos) << copied;
        } else {
            EXPECT_EQ(copied, "[n]: First.\nSecond para of note.");
        }
    }
}

TEST(TextView, AClickOnALinkOpensItThroughTheSystemOpener) {
    ViewWindow w {
        "[web](https://example.com/a) and [script](javascript:alert(1)) and [mail](mailto:a@b.c)"
    };
    w.fixture.redraw();
    auto& window = w.fixture.platform_window();
    // "web" is the first word; the others follow on the same row.
    window.simulate_click({ ui::px(18), ui::px(20) });
    ASSERT_EQ(w.fixture.t.platform.opened_urls().size(), 1u);
    EXPECT_EQ(w.fixture.t.platform.opened_urls()[0], "https://example.com/a");
    for (int x = 60; x < 390; x += 4) {
        window.simulate_click({ ui::px(float(x)), ui::px(20) });
    }
    for (const std::string& url : w.fixture.t.platform.opened_urls()) {
        EXPECT_TRUE(url.starts_with("https://") || url.starts_with("mailto:")) << url;
    }
    EXPECT_EQ(w.fixture.t.platform.opened_urls().back(), "mailto:a@b.c");
}

// Paragraphs keep their rows from frame to frame while nothing they depend on changes; a new
// width or text size lays them out again.
TEST(TextView, KeptRowsFollowTheParagraphsWidthAndTextSize) {
    float width = 380;
    float size = 14;
    std::string text(linked_paragraph);
    text += " " + text + " " + text;
    test::WindowFixture f(
        [&](ui::Window&, ui::App&) {
            return ui::into_any_element(
                ui::div()
                    .size_full()
                    .bg(ui::white())
                    .text_color(ui::black())
                    .text_size(ui::px(size))
                    .line_height(ui::px(size * 1.4f))
                    .child(ui::div().w(ui::px(width)).child(TextView::markdown("view", SharedString(text)))));
        },
        false, ui::Size<ui::Pixels> { ui::px(400), ui::px(400) });
    auto text_bottom = [&] {
        f.redraw();
        f.redraw();
        auto area = test::painted_area(f.platform_window().last_frame(), 400,
                                       [](ui::Rgba c) { return c.r < 0.5f && c.g < 0.5f && c.b < 0.5f; });
        return area ? area->origin.y + area->size.height : 0.0f;
    };
    float wide = text_bottom();
    EXPECT_EQ(text_bottom(), wide) << "an unchanged frame draws the same rows";
    width = 200;
    float narrow = text_bottom();
    EXPECT_GT(narrow, wide + 30) << "more rows at half the width";
    size = 20;
    EXPECT_GT(text_bottom(), narrow + 30) << "larger text takes more rows";
    size = 14;
    width = 380;
    EXPECT_EQ(text_bottom(), wide);
}

// Streamed words fade in: half-way through the fade they are drawn at about half strength, and
// at the end in full.
TEST(TextView, StreamedWordsAreDrawnHalfFadedMidWay) {
    ViewWindow w { std::nullopt };
    w.configure = [](TextView view) {
        return std::move(view).motion(TextViewMotion { Easing::linear(), std::chrono::milliseconds(400),
                                                       std::chrono::milliseconds(0) });
    };
    w.fixture.redraw();
    auto append = [&](std::string_view piece) {
        w.state->update(w.app(),
                        [&](TextViewState& s, ui::Context<TextViewState>& cx) { s.append_text(piece, cx); });
        w.fixture.t.platform.run_until_parked();
    };
    append("Hello");
    w.fixture.t.platform.advance_clock(std::chrono::seconds(1));
    w.fixture.redraw();
    append(" streamed");
    w.fixture.redraw();
    // The darkest pixel of the appended word, right of "Hello".
    auto darkest = [&] {
        const ui::PixelBuffer& frame = w.fixture.platform_window().last_frame();
        float least = 1;
        for (int y = 10; y < 32; ++y) {
            for (int x = 60; x < 110; ++x) {
                least = std::min(least, frame.color(x, y).g);
            }
        }
        return least;
    };
    w.fixture.t.platform.advance_clock(std::chrono::milliseconds(200));
    w.fixture.redraw();
    float mid = darkest();
    EXPECT_GT(mid, 0.3f);
    EXPECT_LT(mid, 0.8f);
    w.fixture.t.platform.advance_clock(std::chrono::seconds(1));
    w.fixture.redraw();
    w.fixture.redraw();
    EXPECT_LT(darkest(), 0.2f);
}

TEST(TextView, AThemeChangeChangesTheStyleAndAnUnchangedOnePushesNothing) {
    ViewWindow w { "Styled" };
    w.fixture.redraw();
    uint64_t version = w.read().content_version();
    w.fixture.redraw();
    EXPECT_EQ(w.read().content_version(), version);
    w.app().update([&] { Theme::global_mut(w.app()).tokens.colors.text = ui::hsla(0.5f, 1, 0.3f, 1); });
    w.fixture.redraw();
    EXPECT_GT(w.read().content_version(), version);
    EXPECT_EQ(w.read().style()->text_color, ui::hsla(0.5f, 1, 0.3f, 1));
}

} // namespace
} // namespace velloc
