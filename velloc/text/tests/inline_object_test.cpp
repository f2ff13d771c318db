// Custom inline objects of a paragraph: the element an extension's renderer draws, set on the
// text's baseline, or the object's text as one chip when there is no usable element.
// Pictures: render_inline_object_*.png.

#include <gtest/gtest.h>

#include "velloc/tests/window_fixture.h"
#include "velloc/text/format/markdown_tree.h"
#include "velloc/text/render/paragraph_render.h"
#include "velloc/text/tests/document_page.h"
#include "velloc/text/tests/mention_objects.h"
#include "velloc/text/tests/screenshot.h"
#include "velloc/text/text_view.h"
#include "velloc/text_selection/text_selection.h"
#include "velloc/theme.h"

namespace velloc {
namespace {

// The name selects the renderer from inline_renderers; the text is what the chip shows when that
// renderer gives no usable element.
MarkdownNode object_node(std::string name, std::string text) {
    MarkdownNode node;
    node.name = SharedString(std::move(name));
    node.text = SharedString(std::move(text));
    return node;
}

// A 300 by 80 window that shows one paragraph: "Before ", the object, " after". The tests read the
// painted frame to find where the object ended up.
struct ObjectWindow {
    NodeContext context;
    ParsedDocument document;
    std::vector<InlineRenderContext> contexts;
    // Must stay the last member: its callback reads document and context through this, and members
    // are constructed in the order they are declared.
    test::WindowFixture fixture;

    ObjectWindow(std::shared_ptr<const MarkdownExtensions> extensions, MarkdownNode node,
                 std::optional<LinkMark> link = std::nullopt)
        : context(make_context(std::move(extensions))),
          document(make_document(std::move(node), std::move(link))),
          fixture([this](ui::Window& window,
                         ui::App& app) { return test::document_page(document, context, window, app); },
                  false, { ui::px(300), ui::px(80) }) {}

    static NodeContext make_context(std::shared_ptr<const MarkdownExtensions> extensions) {
        NodeContext context;
        context.style = std::make_shared<TextViewStyle>();
        context.extensions = std::move(extensions);
        return context;
    }
    static ParsedDocument make_document(MarkdownNode node, std::optional<LinkMark> link) {
        Paragraph paragraph;
        paragraph.push_str("Before ");
        InlineNode object = InlineNode::from_custom(std::move(node));
        if (link) {
            // The link mark covers the object's whole text, so the object as a unit is the link.
            // Its length is read here, before the node is moved into the paragraph.
            object.marks.push_back(
                { ByteRange { 0, object.text.size() }, TextMark { .link = std::move(link) } });
        }
        paragraph.inlines.push_back(std::move(object));
        paragraph.push_str(" after");
        ParsedDocument document;
        document.blocks =
            std::make_shared<const std::vector<BlockNode>>(std::vector { BlockNode(std::move(paragraph)) });
        return document;
    }
    // Index 1 holds because make_document puts one string before the object. The reference is
    // const, but selected() hands out a state that can still be set, which is how the tests select
    // the object without a click.
    const InlineNode& object() const { return (*document.blocks)[0].get<Paragraph>()->inlines[1]; }

    // 300 is the window's width in logical pixels. The bounds come back in the same unit, so the
    // same expectations hold for a frame painted at scale two.
    template<typename F> std::optional<ui::Bounds<float>> area(F is) {
        return test::painted_area(fixture.platform_window().last_frame(), 300, is);
    }
};

bool is_red(ui::Rgba c) {
    return c.r > 0.9f && c.g < 0.1f && c.b < 0.1f;
}

// White has equal blue and red and fails the first test, and the red element fails both, so what
// remains is the bluish selection colour.
bool is_selection(ui::Rgba c) {
    return c.b > c.r + 0.1f && c.b > 0.9f;
}

// The renderer copies width and baseline into itself because it runs long after this function has
// returned. A width of 0 makes an element with nothing to show; without a baseline the element's
// own field is left unset.
std::shared_ptr<MarkdownExtensions> extensions_with(float width, std::optional<float> baseline) {
    auto extensions = std::make_shared<MarkdownExtensions>();
    extensions->inline_renderers["badge"] = [width, baseline](const MarkdownNode&, const InlineRenderContext&,
                                                              ui::Window&,
                                                              ui::App&) -> std::optional<InlineElement> {
        InlineElement element;
        element.element =
            ui::into_any_element(ui::div().w(ui::px(width)).h(ui::px(12)).bg(ui::rgb(0xff0000)));
        if (baseline) {
            element.baseline = ui::px(*baseline);
        }
        return element;
    };
    return extensions;
}

TEST(InlineObjects, RendererElementStandsInTheTextAtScaleOneAndTwo) {
    auto extensions = extensions_with(30, std::nullopt);
    // Declared before the window, so it outlives the renderer that writes to it by reference.
    std::vector<InlineRenderContext> seen;
    // A copy of the first renderer, taken before the entry is replaced. A wrapper that looked the
    // entry up when called would find itself and recurse.
    auto renderer = extensions->inline_renderers["badge"];
    extensions->inline_renderers["badge"] = [&seen, renderer](const MarkdownNode& node,
                                                              const InlineRenderContext& rc,
                                                              ui::Window& window, ui::App& app) {
        seen.push_back(rc);
        return renderer(node, rc, window, app);
    };
    ObjectWindow view(extensions, object_node("badge", "@alice"));
    for (float scale : { 1.0f, 2.0f }) {
        view.fixture.platform_window().simulate_resize({ ui::px(300), ui::px(80) }, scale);
        // The resize sets the new scale, and the frame read below has to be painted after it.
        view.fixture.redraw();
        test::save_screenshot(view.fixture.platform_window(),
                              scale == 1 ? "render_inline_object_1x.png" : "render_inline_object_2x.png");
        auto red = view.area(is_red);
        ASSERT_TRUE(red.has_value()) << "scale " << scale;
        // Edges between device pixels blend with the background.
        EXPECT_NEAR(red->size.width, 30, 1);
        EXPECT_NEAR(red->size.height, 12, 1);
        // After "Before " on the first row, its bottom as far below the baseline as the text's.
        EXPECT_GT(red->origin.x, 40);
        EXPECT_GT(red->origin.y, 10);
        // The first row is 20 px high and starts at 10, so it ends at 30; the extra pixel allows
        // for a blended edge.
        EXPECT_LT(red->origin.y + red->size.height, 31);
    }
    ASSERT_FALSE(seen.empty());
    // The last recorded context comes from the frame at scale two. Its sizes are still 14, 20 and
    // 16, so a renderer is given logical pixels and need not divide by the scale.
    EXPECT_FLOAT_EQ(seen.back().font_size.value, 14);
    EXPECT_FLOAT_EQ(seen.back().line_height.value, 20);
    EXPECT_FLOAT_EQ(seen.back().rem_size.value, 16);
}

TEST(InlineObjects, UnusableElementsAndMissingRenderersShowTheObjectText) {
    struct Case {
        const char* name;
        float width;
        std::optional<float> baseline;
        bool drawn;
    };
    // The element is 12 px high, so a baseline of 6 lies within it, 13 lies below its bottom and
    // -1 above its top. No renderer is registered under "unknown".
    const Case cases[] = {
        { "badge", 30, 6, true },
        // Nothing to show, or a baseline outside the element: the text stands instead.
        { "badge", 0, std::nullopt, false },
        { "badge", 30, 13, false },
        { "badge", 30, -1, false },
        { "unknown", 30, std::nullopt, false },
    };
    for (const Case& c : cases) {
        // The line break in the text is deliberate input for the chip, which has to show both
        // words on one row.
        ObjectWindow view(extensions_with(c.width, c.baseline), object_node(c.name, "@bob\nsmith"));
        auto red = view.area(is_red);
        EXPECT_EQ(red.has_value(), c.drawn) << c.name << " " << c.width;
        // Of the drawn cases this one has a baseline to check: the text's baseline is at 10 + 15 =
        // 25, so the element's top is expected near 19.
        if (red && c.baseline) {
            // The given baseline (6 px from the element's top) sits on the text's baseline.
            EXPECT_NEAR(red->origin.y + *c.baseline, 10 + 15, 2);
        }
        if (!c.drawn) {
            // The chip keeps its text on one row: the paragraph stays one row high.
            view.object().selected()->set(true);
            view.fixture.redraw();
            auto chip = view.area(is_selection);
            ASSERT_TRUE(chip.has_value());
            test::save_screenshot(view.fixture.platform_window(),
                                  std::string("render_inline_chip_") + c.name + ".png");
            // One row is 20 px high; a chip that broke at the line break would measure more.
            EXPECT_FLOAT_EQ(chip->size.height, 20);
            EXPECT_GT(chip->size.width, 50);
        }
    }
}

TEST(InlineObjects, AClickOnALinkedObjectOpensItsLink) {
    for (const char* name : { "badge", "unknown" }) {
        for (bool linked : { true, false }) {
            std::optional<LinkMark> link;
            if (linked) {
                link = LinkMark { SharedString("https://example.com/alice") };
            }
            // A new window for each combination, so the list of opened addresses starts empty and
            // cannot carry a click over from the previous round.
            ObjectWindow view(extensions_with(30, std::nullopt), object_node(name, "@alice"), link);
            // The renderer's element is red; the chip is found by its selection.
            view.object().selected()->set(true);
            view.fixture.redraw();
            auto object = std::string(name) == "badge" ? view.area(is_red) : view.area(is_selection);
            ASSERT_TRUE(object.has_value()) << name;
            view.fixture.platform_window().simulate_click(
                { ui::px(object->origin.x + object->size.width / 2),
                  ui::px(object->origin.y + object->size.height / 2) });
            // Lets pending tasks finish first, so an address opened from a queued task is counted
            // as well.
            view.fixture.t.platform.run_until_parked();
            std::vector<std::string> expected;
            if (linked) {
                expected.push_back("https://example.com/alice");
            }
            // Without a link the expected list is empty: the click must open nothing, for the
            // element and for the chip.
            EXPECT_EQ(view.fixture.t.platform.opened_urls(), expected) << name << " linked " << linked;
        }
    }
}

// A selectable view whose `@name` code spans are mentions: inline objects drawn as a red frame
// that the selection behind shows through.
struct MentionView {
    std::string source;
    float width;
    // Declared after source and width because its callback builds the view from them.
    test::WindowFixture f;

    MentionView(std::string text, float view_width)
        : source(std::move(text)), width(view_width),
          f([this](ui::Window&, ui::App&) { return build(); }, true, { ui::px(400), ui::px(200) }) {
        f.redraw();
        f.redraw();
    }
    // Runs for each frame. The padding of 10 and the line height of 20 put the first row at y 10
    // to 30, which is why the drags below start at x 11 and y 20. The inner width decides where
    // the text wraps.
    ui::AnyElement build() {
        return ui::into_any_element(
            ui::div()
                .size_full()
                .bg(ui::white())
                .text_color(ui::black())
                .text_size(ui::px(14))
                .line_height(ui::px(20))
                .p(ui::px(10))
                .child(
                    ui::div()
                        .w(ui::px(width))
                        .child(TextView::markdown("view", SharedString(source)).extensions(test::mention_extensions()))));
    }
    ui::HeadlessWindow& win() { return f.platform_window(); }
    std::optional<ui::Bounds<float>> object() { return test::painted_area(win().last_frame(), 400, is_red); }
    // Needs the object to be painted in the last frame. The point is in logical pixels, as the
    // simulated clicks expect, so it serves at both scales.
    ui::Point<ui::Pixels> object_centre() {
        auto area = *object();
        return { ui::px(area.origin.x + area.size.width / 2), ui::px(area.origin.y + area.size.height / 2) };
    }
    std::string copied() {
        std::string text;
        f.t.app.update([&] { text = TextSelection::selected_text(f.window(), f.app()); });
        return text;
    }
    // Selection-coloured pixels inside and outside the object's frame.
    std::pair<int, int> selected_pixels() {
        auto style = TextViewStyle::from_colors(Theme::global(f.app()).tokens.colors, false);
        // The selection colour is translucent and is painted over the white page, so the pixels to
        // look for have the blended colour.
        auto wanted = ui::white().blend(style.selection_color).to_rgba();
        auto area = *object();
        const auto& frame = win().last_frame();
        // Frame pixels per logical pixel: a frame 800 wide gives 2, and its column 100 then lies
        // at logical 50, comparable with the object's bounds.
        float scale = float(frame.width()) / 400;
        std::pair<int, int> counts;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                ui::Rgba c = frame.color(x, y);
                if (std::abs(c.r - wanted.r) < 0.02f && std::abs(c.g - wanted.g) < 0.02f &&
                    std::abs(c.b - wanted.b) < 0.02f) {
                    float lx = float(x) / scale;
                    float ly = float(y) / scale;
                    bool inside = lx >= area.origin.x && lx < area.origin.x + area.size.width &&
                                  ly >= area.origin.y && ly < area.origin.y + area.size.height;
                    (inside ? counts.first : counts.second) += 1;
                }
            }
        }
        return counts;
    }
};

TEST(InlineObjects, ADoubleClickSelectsTheObjectAsOneUnit) {
    MentionView v("Ask `@ada` about it.", 380);
    ASSERT_TRUE(v.object());
    for (float scale : { 1.0f, 2.0f }) {
        v.win().simulate_resize({ ui::px(400), ui::px(200) }, scale);
        v.f.redraw();
        // The last argument is the click count, so this one call stands for the whole double
        // click.
        v.win().simulate_click(v.object_centre(), ui::MouseButton::Left, 2);
        v.f.redraw();
        test::save_screenshot(v.win(),
                              scale == 1 ? "render_object_selected_1x.png" : "render_object_selected_2x.png");
        EXPECT_EQ(v.copied(), "@ada") << "scale " << scale;
        auto [inside, outside] = v.selected_pixels();
        EXPECT_GT(inside, 100) << "scale " << scale;
        EXPECT_EQ(outside, 0) << "the spaces beside it stay unselected, scale " << scale;
        // A click elsewhere ends it.
        v.win().simulate_click({ ui::px(300), ui::px(150) });
        v.f.redraw();
        // The same view is used again at scale two, so a selection left over here would let that
        // round pass without its double click.
        EXPECT_EQ(v.selected_pixels().first, 0);
    }
}

TEST(InlineObjects, ADragAcrossAnObjectSelectsAndCopiesIt) {
    MentionView v("Ask `@ada` about it.", 380);
    auto area = *v.object();
    // From the start of the text to past the object's end.
    v.win().simulate_drag({ ui::px(11), ui::px(20) },
                          { ui::px(area.origin.x + area.size.width + 20), ui::px(20) }, 4);
    v.f.redraw();
    std::string copied = v.copied();
    // The drag ends 20 px past the object, which surely covers the space and the "a" of "about".
    // Where it stops after that depends on the font, so the test looks for a part of the text, not
    // for an exact copy.
    EXPECT_NE(copied.find("Ask @ada a"), std::string::npos) << copied;
    EXPECT_GT(v.selected_pixels().first, 100);
    // A drag that stops before the object leaves it out.
    v.win().simulate_drag({ ui::px(11), ui::px(20) }, { ui::px(area.origin.x - 4), ui::px(20) }, 4);
    v.f.redraw();
    EXPECT_EQ(v.copied().find("@ada"), std::string::npos) << v.copied();
    EXPECT_EQ(v.selected_pixels().first, 0);
}

// In a paragraph of text and objects a triple click selects the clicked line, on the text or on
// the object.
TEST(InlineObjects, ATripleClickInAMixedParagraphSelectsTheLine) {
    MentionView v("Alpha bravo charlie delta echo foxtrot golf hotel `@ada` india juliet kilo lima mike "
                  "november oscar papa quebec romeo sierra tango.",
                  200);
    auto area = *v.object();
    // The first row ends at 30. If the object stood there, a selected line would rightly contain
    // "Alpha" and the checks below would prove nothing.
    ASSERT_GT(area.origin.y, 30) << "the object stands on a later row";
    float row_y = area.origin.y + area.size.height / 2;
    struct Case {
        const char* name;
        ui::Point<ui::Pixels> at;
    };
    // The second point is 20 px to the left of the object at the same height, so both clicks hit
    // the same line.
    const Case cases[] = {
        { "on the object", v.object_centre() },
        { "on the line's text", { ui::px(area.origin.x - 20), ui::px(row_y) } },
    };
    for (const Case& c : cases) {
        v.win().simulate_click(c.at, ui::MouseButton::Left, 3);
        v.f.redraw();
        std::string copied = v.copied();
        EXPECT_NE(copied.find("@ada"), std::string::npos) << c.name << ": " << copied;
        // "Alpha" is in the first row and "tango" in the last. Their absence shows that the line
        // was selected and not the whole paragraph.
        EXPECT_EQ(copied.find("Alpha"), std::string::npos) << c.name << ": " << copied;
        EXPECT_EQ(copied.find("tango"), std::string::npos) << c.name << ": " << copied;
        EXPECT_GT(v.selected_pixels().first, 100) << c.name;
        // Ends the selection, so the next case cannot pass on what this one selected.
        v.win().simulate_click({ ui::px(300), ui::px(180) });
        v.f.redraw();
    }
}

} // namespace
} // namespace velloc
