// Rich-text views in the window-wide text selection, through real frames and pointer events:
// a drag across two views copies both parts in order, select-all stays in its view, double
// clicks on words in links and code, links that open only on a plain click, and the highlight
// painted over every row a selection covers.

#include <gtest/gtest.h>

#include <set>

#include "velloc/input/actions.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/text/format/markdown_tree.h"
#include "velloc/text/tests/document_page.h"
#include "velloc/text/tests/mention_objects.h"
#include "velloc/text/text_view.h"
#include "velloc/text_selection/text_selection.h"
#include "velloc/theme.h"

namespace velloc {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view first_text = "Alpha bravo charlie delta.\n\nEcho foxtrot golf.";
constexpr std::string_view second_text = "Hotel india juliet kilo.\n\nLima mike november.";

ui::Point<ui::Pixels> at(float x, float y) {
    return { ui::px(x), ui::px(y) };
}

std::string_view trim(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(" \t\n") - start + 1);
}

// Two views stacked in a window with the widget layer's root (and so its selection layer): the
// first at the top, the second from y = 150.
struct TwoViews {
    std::string texts[2];
    float width;
    std::unique_ptr<test::WindowFixture> f;

    TwoViews(std::string_view first, std::string_view second, float view_width = 380)
        : texts { std::string(first), std::string(second) }, width(view_width) {
        f = std::make_unique<test::WindowFixture>([this](ui::Window&, ui::App&) { return build(); }, true,
                                                  ui::Size<ui::Pixels> { ui::px(400), ui::px(300) });
        f->redraw();
        f->redraw();
    }
    ui::AnyElement build() {
        auto view = [&](size_t i) {
            return ui::div()
                .absolute()
                .left(ui::px(10))
                .top(ui::px(i == 0 ? 10 : 150))
                .w(ui::px(width))
                .child(TextView::markdown(ui::ElementId("view", i), SharedString(texts[i])));
        };
        return ui::into_any_element(ui::div()
                                        .size_full()
                                        .relative()
                                        .bg(ui::white())
                                        .text_color(ui::black())
                                        .text_size(ui::px(14))
                                        .line_height(ui::px(20))
                                        .child(view(0))
                                        .child(view(1)));
    }
    ui::App& app() { return f->app(); }
    ui::HeadlessWindow& win() { return f->platform_window(); }
    std::string copied() {
        std::string text;
        f->t.app.update([&] { text = TextSelection::selected_text(f->window(), app()); });
        return text;
    }
    std::optional<std::string> clipboard() {
        auto item = app().read_from_clipboard();
        return item ? item->text() : std::nullopt;
    }
};

// The blocks a view copies for its share of a window selection, from the ends it remembers:
// here, 7 is the view's participant and 9 another one.
TEST(TextViewSelection, TheRememberedEndsNameTheBlocksToCopy) {
    ui::EntityId view { 7 };
    ui::EntityId other { 9 };
    struct Case {
        const char* name;
        std::optional<ui::EntityId> anchor;
        uint64_t anchor_key;
        std::optional<ui::EntityId> head;
        uint64_t head_key;
        uint8_t span;
        std::optional<std::pair<size_t, size_t>> range;
    };
    const Case cases[] = {
        { "both ends here, head first", view, 5, view, 2, 0, std::pair<size_t, size_t> { 2, 5 } },
        { "both ends here, past the end", view, 1, view, 40, 0, std::pair<size_t, size_t> { 1, 9 } },
        { "one end elsewhere with span 0", view, 1, other, 4, 0, std::nullopt },
        { "ends here", other, 3, view, 4, 1, std::pair<size_t, size_t> { 0, 4 } },
        { "starts here", view, 6, other, 0, 2, std::pair<size_t, size_t> { 6, 9 } },
        { "passes through", other, 3, other, 1, 3, std::pair<size_t, size_t> { 0, 9 } },
        { "no end here", other, 3, other, 1, 2, std::nullopt },
    };
    for (const Case& c : cases) {
        VirtualBlockSelection blocks;
        TextSelectionSnapshot snapshot;
        snapshot.anchor_participant = c.anchor;
        snapshot.anchor_key = c.anchor_key;
        snapshot.head_participant = c.head;
        snapshot.head_key = c.head_key;
        snapshot.span = c.span;
        blocks.update(snapshot, view);
        EXPECT_EQ(blocks.block_range(10), c.range) << c.name;
        blocks.update(std::nullopt, view);
        EXPECT_EQ(blocks.block_range(10), std::nullopt) << c.name;
    }
}

TEST(TextViewSelection, ADragFromOneViewIntoAnotherCopiesBothPartsInOrder) {
    TwoViews v(first_text, second_text);
    // From inside the first view's first paragraph to inside the second view's first one.
    v.win().simulate_drag(at(80, 20), at(90, 160), 6);
    v.f->redraw();
    std::string copied = v.copied();
    // The first view from the drag's start to its end, the second from its start to the drag's end.
    EXPECT_FALSE(copied.starts_with("Alpha")) << copied;
    EXPECT_NE(copied.find("charlie delta."), std::string::npos) << copied;
    EXPECT_NE(copied.find("Echo foxtrot golf."), std::string::npos) << copied;
    size_t hotel = copied.find("Hotel");
    ASSERT_NE(hotel, std::string::npos) << copied;
    EXPECT_LT(copied.find("Echo"), hotel);
    EXPECT_EQ(copied.find("kilo"), std::string::npos) << copied;
    EXPECT_EQ(copied.find("Lima"), std::string::npos) << copied;

    // Copy from inside either view puts the same text on the clipboard.
    v.f->press("cmd-c");
    auto clip = v.clipboard();
    ASSERT_TRUE(clip);
    EXPECT_NE(clip->find("Echo foxtrot golf."), std::string::npos);
    EXPECT_NE(clip->find("Hotel"), std::string::npos);

    // A plain click elsewhere ends the selection in both views.
    v.win().simulate_click(at(300, 290));
    v.f->redraw();
    EXPECT_EQ(v.copied(), "");
}

// The drag passes through the second view and comes back: the second view's highlight goes
// with it, although nothing clicks there again.
TEST(TextViewSelection, ADragThatLeavesAViewTakesItsHighlightAlong) {
    TwoViews v(first_text, second_text);
    auto style = TextViewStyle::from_colors(Theme::global(v.app()).tokens.colors, false);
    auto wanted = ui::white().blend(style.selection_color).to_rgba();
    auto selected_pixels = [&](float y0, float y1) {
        const auto& frame = v.win().last_frame();
        float scale = float(frame.width()) / 400;
        int count = 0;
        for (int y = int(y0 * scale); y < int(y1 * scale); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                ui::Rgba c = frame.color(x, y);
                count += std::abs(c.r - wanted.r) < 0.02f && std::abs(c.g - wanted.g) < 0.02f &&
                         std::abs(c.b - wanted.b) < 0.02f;
            }
        }
        return count;
    };
    auto& win = v.win();
    win.simulate_mouse_down(at(80, 20));
    for (float y : { 40.0f, 100.0f, 160.0f, 200.0f }) {
        win.simulate_mouse_move(at(90, y));
        v.f->redraw();
    }
    ASSERT_GT(selected_pixels(150, 300), 100) << "the drag reached the second view";
    for (float y : { 160.0f, 100.0f, 30.0f }) {
        win.simulate_mouse_move(at(200, y));
        v.f->redraw();
    }
    win.simulate_mouse_up(at(200, 30));
    v.f->redraw();
    EXPECT_EQ(selected_pixels(150, 300), 0);
    EXPECT_GT(selected_pixels(0, 150), 50);
    EXPECT_EQ(v.copied(), "o charlie delta.\n");
}

TEST(TextViewSelection, SelectAllStaysInItsViewAndADragEndsIt) {
    TwoViews v(first_text, second_text);
    // A click in the second view gives it focus without selecting anything.
    v.win().simulate_click(at(60, 160));
    v.f->redraw();
    v.f->press("cmd-a");
    v.f->press("cmd-c");
    EXPECT_EQ(v.clipboard(), "Hotel india juliet kilo.\nLima mike november.");
    // A new drag selection replaces the view's select-all.
    v.win().simulate_drag(at(12, 20), at(390, 20), 4);
    v.f->redraw();
    std::string copied = v.copied();
    EXPECT_TRUE(copied.starts_with("Alpha")) << copied;
    EXPECT_EQ(copied.find("Hotel"), std::string::npos) << copied;
}

TEST(TextViewSelection, DoubleClicksSelectWholeWordsInLinksAndCode) {
    TwoViews v("See the [docs link](https://example.com/docs) or run `make test` now.", "Below.");
    std::set<std::string> words;
    for (float x = 12; x < 380; x += 3) {
        v.win().simulate_click(at(x, 20), ui::MouseButton::Left, 2);
        v.f->redraw();
        std::string word = v.copied();
        if (!word.empty()) {
            words.insert(word);
        }
    }
    for (const char* word : { "See", "docs", "link", "make", "test", "now" }) {
        EXPECT_TRUE(words.contains(word)) << word;
    }
    for (const std::string& word : words) {
        EXPECT_EQ(word.find(' '), std::string::npos) << "a double click takes one word: " << word;
    }
}

TEST(TextViewSelection, ALinkOpensOnAPlainClickButNotAtTheEndOfADragSelection) {
    TwoViews v("[web](https://example.com/a) and some plain words after it.", "Below.");
    auto& opened = v.f->t.platform.opened_urls();
    // A drag from the plain words that ends on the link selects and opens nothing.
    v.win().simulate_drag(at(200, 20), at(18, 20), 4);
    v.f->redraw();
    EXPECT_TRUE(opened.empty());
    // The drag ends inside the link's "w", past that letter's middle.
    EXPECT_NE(v.copied().find("eb and some"), std::string::npos) << v.copied();
    v.win().simulate_click(at(18, 20));
    v.f->redraw();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.com/a");
}

TEST(TextViewSelection, TheHighlightCoversEveryRowBetweenTheEnds) {
    std::string long_text =
        "one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
        "fifteen sixteen seventeen eighteen nineteen twenty.";
    TwoViews v(long_text, "Below.", 150);
    // Rows are 20 px from y = 10: from the first row's middle to the third row's middle.
    v.win().simulate_drag(at(80, 20), at(60, 60), 4);
    v.f->redraw();
    auto style = TextViewStyle::from_colors(Theme::global(v.app()).tokens.colors, false);
    auto wanted = ui::white().blend(style.selection_color).to_rgba();
    const auto& frame = v.win().last_frame();
    auto area = test::painted_area(frame, 400, [&](ui::Rgba c) {
        return std::abs(c.r - wanted.r) < 0.02f && std::abs(c.g - wanted.g) < 0.02f &&
               std::abs(c.b - wanted.b) < 0.02f;
    });
    ASSERT_TRUE(area);
    EXPECT_NEAR(area->origin.y, 10, 2);
    EXPECT_NEAR(area->size.height, 60, 3) << "three rows";
    // The middle row is highlighted across the whole view, the first from its start point on.
    float scale = float(frame.width()) / 400;
    auto is_selected = [&](float x, float y) {
        ui::Rgba c = frame.color(int(x * scale), int(y * scale));
        return std::abs(c.r - wanted.r) < 0.02f && std::abs(c.b - wanted.b) < 0.02f;
    };
    EXPECT_FALSE(is_selected(20, 20));
    EXPECT_TRUE(is_selected(20, 40) || is_selected(25, 40));
    EXPECT_TRUE(is_selected(140, 40) || is_selected(135, 40));
    std::string copied = v.copied();
    EXPECT_FALSE(copied.starts_with("one")) << copied;
}

// Two scrollable views side by side, 280 x 150 each, the right one standing higher, as beside a
// search box over the left one: the left from (10, 60), the right from (310, 10).
struct SideBySide {
    static constexpr float window_width = 600;
    std::optional<ui::Entity<TextViewState>> states[2];
    std::unique_ptr<test::WindowFixture> f;

    SideBySide() {
        f = std::make_unique<test::WindowFixture>([this](ui::Window&, ui::App& app) { return build(app); },
                                                  true,
                                                  ui::Size<ui::Pixels> { ui::px(window_width), ui::px(300) });
        for (int i = 0; i < 4; ++i) {
            f->redraw();
        }
    }
    ui::AnyElement build(ui::App& app) {
        auto view = [&](size_t i, float left, float top, std::string_view text) {
            if (!states[i]) {
                states[i] = app.new_entity<TextViewState>([&](ui::Context<TextViewState>& cx) {
                    return TextViewState(TextViewFormat::Markdown, "", cx);
                });
            }
            return ui::div()
                .absolute()
                .left(ui::px(left))
                .top(ui::px(top))
                .w(ui::px(280))
                .h(ui::px(150))
                .child(TextView::markdown(ui::ElementId("view", i), SharedString(text))
                           .state(*states[i])
                           .scrollable(true));
        };
        return ui::into_any_element(
            ui::div()
                .size_full()
                .relative()
                .bg(ui::white())
                .text_color(ui::black())
                .text_size(ui::px(14))
                .line_height(ui::px(20))
                .child(view(0, 10, 60,
                            "Alpha bravo charlie delta.\n\nEcho foxtrot golf.\n\nHotel india juliet."))
                .child(view(1, 310, 10, "Kilo lima mike.\n\nNovember oscar papa.")));
    }
    ui::App& app() { return f->app(); }
    ui::HeadlessWindow& win() { return f->platform_window(); }

    // The middle of the row where `word` starts in view `i`, at its first letter.
    ui::Point<ui::Pixels> word(size_t i, std::string_view needle) {
        const auto& frame = *states[i]->read(app()).selection_adapter().frame();
        for (const TextSelectionRun& run : frame.hit_test_runs) {
            if (size_t found = run.text->find(needle); found != std::string::npos) {
                auto point = run.layout->position_for_index(found);
                if (point) {
                    return { point->x + ui::px(1), point->y + run.layout->line_height() * 0.5f };
                }
            }
        }
        ADD_FAILURE() << needle << " is not painted";
        return {};
    }
    // Drags, copies through the key binding and returns what reached the clipboard.
    std::string drag_and_copy(ui::Point<ui::Pixels> from, ui::Point<ui::Pixels> to) {
        app().write_to_clipboard(ui::ClipboardItem::plain(""));
        win().simulate_drag(from, to, 6);
        f->redraw();
        f->press("cmd-c");
        auto item = app().read_from_clipboard();
        return item ? item->text().value_or("") : "";
    }
    // What view `i` shows highlighted.
    std::string highlighted_in(size_t i) { return states[i]->read(app()).selected_text_in(std::nullopt); }
    // What the views show highlighted, in document order and joined as a copy joins them.
    std::string highlighted() {
        std::string out;
        for (size_t i = 0; i < 2; ++i) {
            std::string part = highlighted_in(i);
            if (!trim(part).empty()) {
                out += (out.empty() ? "" : "\n") + part;
            }
        }
        return std::string(trim(out));
    }
    // Highlight pixels in the columns [x0, x1).
    int lit(float x0, float x1) {
        auto style = TextViewStyle::from_colors(Theme::global(app()).tokens.colors, false);
        auto wanted = ui::white().blend(style.selection_color).to_rgba();
        const auto& frame = win().last_frame();
        float scale = float(frame.width()) / window_width;
        int count = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = int(x0 * scale); x < int(x1 * scale); ++x) {
                ui::Rgba c = frame.color(x, y);
                count += std::abs(c.r - wanted.r) < 0.02f && std::abs(c.g - wanted.g) < 0.02f &&
                         std::abs(c.b - wanted.b) < 0.02f;
            }
        }
        return count;
    }
};

// A point beside a view belongs to the view in its column, not to the nearest one above it in
// the other column; and what reaches the clipboard is what the views show highlighted.
TEST(TextViewSelection, BesideSideBySideViewsAPointBelongsToItsColumnAndCopyIsWhatIsHighlighted) {
    SideBySide v;
    struct Case {
        const char* name;
        size_t from_view;
        const char* from_word;
        ui::Point<ui::Pixels> to;
        const char* copied;
    };
    const Case cases[] = {
        { "below the right view", 1, "lima", at(450, 250), "lima mike.\nNovember oscar papa." },
        { "above the left view, beside the right one", 0, "india", at(100, 30),
          "Alpha bravo charlie delta.\nEcho foxtrot golf.\nHotel" },
        { "in the left view below its text", 1, "lima", at(100, 190), "Kilo" },
        { "from the left view into the right one", 0, "foxtrot", at(420, 54),
          "foxtrot golf.\nHotel india juliet.\n\nKilo lima mike.\nNovember oscar" },
    };
    for (const Case& c : cases) {
        std::string copied = v.drag_and_copy(v.word(c.from_view, c.from_word), c.to);
        EXPECT_EQ(copied, c.copied) << c.name;
        EXPECT_EQ(copied, v.highlighted()) << c.name;
        EXPECT_EQ(v.lit(0, 300) > 0, !trim(v.highlighted_in(0)).empty()) << c.name;
        EXPECT_EQ(v.lit(300, SideBySide::window_width) > 0, !trim(v.highlighted_in(1)).empty()) << c.name;
    }
    // Wherever a drag from either view ends, the clipboard holds what is highlighted.
    for (auto [from_view, from_word] : { std::pair<size_t, const char*> { 0, "foxtrot" }, { 1, "lima" } }) {
        for (float x : { 20.0f, 290.0f, 320.0f, 595.0f }) {
            for (float y : { 5.0f, 40.0f, 120.0f, 190.0f, 280.0f }) {
                std::string copied = v.drag_and_copy(v.word(from_view, from_word), at(x, y));
                EXPECT_EQ(copied, v.highlighted()) << from_word << " to " << x << ", " << y;
            }
        }
    }
}

// A scrollable view between two others, scrolled so that its first and last blocks are not laid
// out: a drag from the top view to the bottom one passes through it and copies all its blocks.
TEST(TextViewSelection, ASelectionPassingThroughAScrolledViewCopiesEveryBlock) {
    std::string middle = "First block of the middle.";
    for (int i = 1; i <= 30; ++i) {
        middle += "\n\nMiddle block " + std::to_string(i) + ".";
    }
    middle += "\n\nLast block of the middle.";
    std::optional<ui::Entity<TextViewState>> scrolled;
    test::WindowFixture f(
        [&](ui::Window&, ui::App& app) {
            if (!scrolled) {
                scrolled = app.new_entity<TextViewState>([&](ui::Context<TextViewState>& cx) {
                    return TextViewState(TextViewFormat::Markdown, "", cx);
                });
            }
            return ui::into_any_element(
                ui::div()
                    .size_full()
                    .flex()
                    .flex_col()
                    .bg(ui::white())
                    .text_color(ui::black())
                    .text_size(ui::px(14))
                    .line_height(ui::px(20))
                    .child(ui::div().h(ui::px(40)).child(TextView::markdown("top", "Top words here.")))
                    .child(ui::div()
                               .h(ui::px(100))
                               .child(TextView::markdown("middle", SharedString(middle))
                                          .state(*scrolled)
                                          .scrollable(true)))
                    .child(
                        ui::div().h(ui::px(40)).child(TextView::markdown("bottom", "Bottom words here."))));
        },
        true, ui::Size<ui::Pixels> { ui::px(400), ui::px(300) });
    for (int i = 0; i < 4; ++i) {
        f.redraw();
    }
    f.platform_window().simulate_scroll_wheel({ ui::px(100), ui::px(90) },
                                              ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, -300 });
    f.redraw();
    f.redraw();
    ASSERT_LT(scrolled->read(f.app()).list_state().scroll_offset().value, -200);
    f.platform_window().simulate_drag({ ui::px(40), ui::px(10) }, { ui::px(60), ui::px(150) }, 6);
    f.redraw();
    std::string copied;
    f.t.app.update([&] { copied = TextSelection::selected_text(f.window(), f.app()); });
    size_t first = copied.find("First block of the middle.");
    size_t last = copied.find("Last block of the middle.");
    ASSERT_NE(first, std::string::npos) << copied;
    ASSERT_NE(last, std::string::npos) << copied;
    // The top view from the drag's start, the bottom one up to its end.
    EXPECT_LT(copied.find("here."), first) << copied;
    EXPECT_EQ(copied.find("Top"), std::string::npos) << copied;
    EXPECT_LT(first, copied.find("Middle block 17."));
    EXPECT_LT(last, copied.find("Bo")) << copied;
    EXPECT_EQ(copied.find("words here.", last), std::string::npos) << copied;
}

// A drag held at the bottom edge of a scrollable view scrolls it; clearing the window selection
// (as a dialog opening does) stops that scrolling at once, and copy then finds nothing.
TEST(TextViewSelection, AClearEndsTheCopyRangeAndStopsTheEdgeScroll) {
    std::string text = "Block 0 of the view.";
    for (int i = 1; i <= 40; ++i) {
        text += "\n\nBlock " + std::to_string(i) + " of the view.";
    }
    std::optional<ui::Entity<TextViewState>> state;
    test::WindowFixture f(
        [&](ui::Window&, ui::App& app) {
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
                    .child(ui::div()
                               .w(ui::px(380))
                               .h(ui::px(100))
                               .child(TextView::markdown("scrolled", SharedString(text))
                                          .state(*state)
                                          .scrollable(true))));
        },
        true, ui::Size<ui::Pixels> { ui::px(400), ui::px(300) });
    for (int i = 0; i < 4; ++i) {
        f.redraw();
    }
    auto offset = [&] { return state->read(f.app()).list_state().scroll_offset().value; };
    auto tick = [&] {
        for (int i = 0; i < 3; ++i) {
            f.t.platform.advance_clock(16ms);
            f.t.platform.run_until_parked();
        }
    };
    auto& win = f.platform_window();
    win.simulate_mouse_down(at(40, 10));
    win.simulate_mouse_move(at(60, 50));
    win.simulate_mouse_move(at(60, 96));
    f.t.platform.run_until_parked();
    tick();
    float scrolled = offset();
    ASSERT_LT(scrolled, -10.0F) << "the drag at the edge did not scroll the view";
    std::string before;
    f.t.app.update([&] { before = TextSelection::selected_text(f.window(), f.app()); });
    ASSERT_NE(before.find("Block 2 of the view."), std::string::npos) << before;

    f.t.app.update([&] { TextSelection::clear(f.window(), f.app()); });
    f.t.platform.run_until_parked();
    tick();
    EXPECT_EQ(offset(), scrolled) << "the view kept scrolling after the clear";
    const TextViewState& view = state->read(f.app());
    EXPECT_FALSE(view.holds_window_selection);
    EXPECT_EQ(view.selected_text_in(std::nullopt), "");
    std::string after;
    f.t.app.update([&] { after = TextSelection::selected_text(f.window(), f.app()); });
    EXPECT_EQ(after, view.selected_text_in(std::nullopt));
    win.simulate_mouse_up(at(60, 96));
    f.t.platform.run_until_parked();
}

// One selectable view of a paragraph with images, inline objects (`@name` code spans, drawn as a
// red frame), math and links, from Markdown or HTML.
struct MixedView {
    bool html;
    bool as_markdown;
    std::string source;
    std::unique_ptr<test::WindowFixture> f;

    MixedView(bool is_html, bool copy_markdown, std::string text)
        : html(is_html), as_markdown(copy_markdown), source(std::move(text)) {
        f = std::make_unique<test::WindowFixture>([this](ui::Window&, ui::App&) { return build(); }, true,
                                                  ui::Size<ui::Pixels> { ui::px(400), ui::px(200) });
        f->redraw();
        f->redraw();
    }
    ui::AnyElement build() {
        auto view = html ? TextView::html("view", SharedString(source))
                         : TextView::markdown("view", SharedString(source))
                               .extensions(test::mention_extensions())
                               .copy_markdown_source(as_markdown);
        return ui::into_any_element(ui::div()
                                        .size_full()
                                        .bg(ui::white())
                                        .text_color(ui::black())
                                        .text_size(ui::px(14))
                                        .line_height(ui::px(20))
                                        .p(ui::px(10))
                                        .child(ui::div().w(ui::px(380)).child(std::move(view))));
    }
    ui::HeadlessWindow& win() { return f->platform_window(); }
    std::string copied() {
        std::string text;
        f->t.app.update([&] { text = TextSelection::selected_text(f->window(), f->app()); });
        return text;
    }
    int selected_pixels() {
        auto style = TextViewStyle::from_colors(Theme::global(f->app()).tokens.colors, false);
        auto wanted = ui::white().blend(style.selection_color).to_rgba();
        const auto& frame = win().last_frame();
        int count = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                ui::Rgba c = frame.color(x, y);
                count += std::abs(c.r - wanted.r) < 0.02f && std::abs(c.g - wanted.g) < 0.02f &&
                         std::abs(c.b - wanted.b) < 0.02f;
            }
        }
        return count;
    }
    // The right end of the objects' red frames and the blue square images.
    std::optional<float> object_end() {
        auto area = test::painted_area(win().last_frame(), 400, [](ui::Rgba c) {
            bool red = c.r > 0.9f && c.g < 0.1f && c.b < 0.1f;
            bool blue = std::abs(c.r - 0.184f) < 0.05f && std::abs(c.g - 0.435f) < 0.05f &&
                        std::abs(c.b - 0.871f) < 0.05f;
            return red || blue;
        });
        return area ? std::optional<float>(area->origin.x + area->size.width) : std::nullopt;
    }
};

// Drags across images and objects, select-all, copy and a click that clears, as plain text and
// as Markdown: an image or object ends the run of text before it and keeps that run's selection.
TEST(TextViewSelection, SelectionsAcrossImagesObjectsMathAndLinksCopyWhatIsShown) {
    const std::string square =
        "data:image/svg+xml;utf8,%3Csvg%20xmlns=%22http://www.w3.org/2000/svg%22%20width=%2248%22%20"
        "height=%2224%22%3E%3Crect%20width=%2248%22%20height=%2224%22%20fill=%22%232f6fde%22/%3E%3C/svg%3E";
    struct Case {
        const char* name;
        bool html;
        std::string source;
        // A drag from the first letter to below the paragraph, and one from the first letter to
        // just past the last object or image, copied as text and as Markdown (the image's URL
        // written as "SQ").
        const char* dragged;
        const char* to_object;
        const char* dragged_markdown;
        const char* to_object_markdown;
    };
    const Case cases[] = {
        { "object, link and math", false,
          "Ask `@ada` about [the docs](https://e.com) and $x^2$ or $$y$$ now.",
          "Ask @ada about the docs and $x^2$ or $$y$$ now.\n", "Ask @ada \n",
          R"(Ask @ada about [the docs](https://e.com) and \$x^2\$ or \$\$y\$\$ now.)", "Ask @ada&#32;" },
        { "image then object", false, "Look ![A blue square](" + square + ") here, then `@bob` and $a$ end.",
          "Look  here, then @bob and $a$ end.\n", "Look  here, then @bob \n",
          R"(Look ![A blue square](SQ) here, then @bob and \$a\$ end.)",
          "Look ![A blue square](SQ) here, then @bob&#32;" },
        { "two objects around math", false, "One `@ada` $a $$b $c$ two `@bob` three.",
          "One @ada $a $$b $c$ two @bob three.\n", "One @ada $a $$b $c$ two @bob \n",
          R"(One @ada \$a \$\$b \$c\$ two @bob three.)", R"(One @ada \$a \$\$b \$c\$ two @bob&#32;)" },
        { "math openers", false, "$a $$b $a $$b $a $$b `@ada` $a $$b tail",
          "$a $$b $a $$b $a $$b @ada $a $$b tail\n", "$a $$b $a $$b $a $$b @ada \n",
          R"(\$a \$\$b \$a \$\$b \$a \$\$b @ada \$a \$\$b tail)",
          R"(\$a \$\$b \$a \$\$b \$a \$\$b @ada&#32;)" },
        { "html image and link", true,
          "<p>Alpha <img src=\"" + square +
              "\" alt=\"sq\"> bravo <b>charlie</b> <a href=\"https://e.com\">link</a> end.</p>",
          "Alpha bravo charlie link end.\n", "Alpha b\n", nullptr, nullptr },
    };
    auto shown = [&](std::string text) {
        for (size_t at = text.find(square); at != std::string::npos; at = text.find(square)) {
            text.replace(at, square.size(), "SQ");
        }
        return text;
    };
    for (const Case& c : cases) {
        for (bool as_markdown : { false, true }) {
            if (as_markdown && c.html) {
                continue;
            }
            std::string name = std::string(c.name) + (as_markdown ? ", as Markdown" : "");
            MixedView v(c.html, as_markdown, c.source);
            auto end = v.object_end();
            ASSERT_TRUE(end) << name;
            auto clear = [&] {
                v.win().simulate_click(at(300, 190));
                v.f->redraw();
                EXPECT_EQ(v.copied(), "") << name;
                EXPECT_EQ(v.selected_pixels(), 0) << name;
            };

            v.win().simulate_drag(at(11, 20), at(395, 190), 6);
            v.f->redraw();
            EXPECT_EQ(shown(v.copied()), as_markdown ? c.dragged_markdown : c.dragged) << name;
            EXPECT_GT(v.selected_pixels(), 100) << name;
            clear();

            v.win().simulate_drag(at(11, 20), at(*end + 3, 20), 4);
            v.f->redraw();
            EXPECT_EQ(shown(v.copied()), as_markdown ? c.to_object_markdown : c.to_object) << name;
            EXPECT_GT(v.selected_pixels(), 50) << name;
            clear();

            v.win().simulate_click(at(20, 20));
            v.f->redraw();
            v.f->press("cmd-a");
            v.f->redraw();
            EXPECT_GT(v.selected_pixels(), 100) << name;
            v.f->press("cmd-c");
            auto clip = v.f->app().read_from_clipboard();
            ASSERT_TRUE(clip && clip->text()) << name;
            std::string plain = c.dragged;
            plain.pop_back();
            EXPECT_EQ(*clip->text(), as_markdown ? c.source : plain) << name;
            clear();
        }
    }
}

} // namespace
} // namespace velloc
