// Custom inline objects of a paragraph: the element an extension's renderer draws, set on the
// text's baseline, or the object's text as one chip when there is no usable element.
// Pictures: render_inline_object_*.png.

#include <gtest/gtest.h>

#include "velloc/tests/window_fixture.h"
#include "velloc/text/render/paragraph_render.h"
#include "velloc/text/tests/document_page.h"
#include "velloc/text/tests/screenshot.h"

namespace velloc {
namespace {

MarkdownNode object_node(std::string name, std::string text) {
    MarkdownNode node;
    node.name = SharedString(std::move(name));
    node.text = SharedString(std::move(text));
    return node;
}

struct ObjectWindow {
    NodeContext context;
    ParsedDocument document;
    std::vector<InlineRenderContext> contexts;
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
    const InlineNode& object() const { return (*document.blocks)[0].get<Paragraph>()->inlines[1]; }

    template<typename F> std::optional<ui::Bounds<float>> area(F is) {
        return test::painted_area(fixture.platform_window().last_frame(), 300, is);
    }
};

bool is_red(ui::Rgba c) {
    return c.r > 0.9f && c.g < 0.1f && c.b < 0.1f;
}

bool is_selection(ui::Rgba c) {
    return c.b > c.r + 0.1f && c.b > 0.9f;
}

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
    std::vector<InlineRenderContext> seen;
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
        EXPECT_LT(red->origin.y + red->size.height, 31);
    }
    ASSERT_FALSE(seen.empty());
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
    const Case cases[] = {
        { "badge", 30, 6, true },
        // Nothing to show, or a baseline outside the element: the text stands instead.
        { "badge", 0, std::nullopt, false },
        { "badge", 30, 13, false },
        { "badge", 30, -1, false },
        { "unknown", 30, std::nullopt, false },
    };
    for (const Case& c : cases) {
        ObjectWindow view(extensions_with(c.width, c.baseline), object_node(c.name, "@bob\nsmith"));
        auto red = view.area(is_red);
        EXPECT_EQ(red.has_value(), c.drawn) << c.name << " " << c.width;
        if (red && c.baseline) {
            // The given baseline (6 px from the element's top) sits on the text's baseline.
            EXPECT_NEAR(red->origin.y + *c.baseline, 10 + 15, 2);
        }
        if (!c.drawn) {
            // The chip keeps its text on one row: the paragraph stays one row high.
            view.object().selected->set(true);
            view.fixture.redraw();
            auto chip = view.area(is_selection);
            ASSERT_TRUE(chip.has_value());
            test::save_screenshot(view.fixture.platform_window(),
                                  std::string("render_inline_chip_") + c.name + ".png");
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
            ObjectWindow view(extensions_with(30, std::nullopt), object_node(name, "@alice"), link);
            // The renderer's element is red; the chip is found by its selection.
            view.object().selected->set(true);
            view.fixture.redraw();
            auto object = std::string(name) == "badge" ? view.area(is_red) : view.area(is_selection);
            ASSERT_TRUE(object.has_value()) << name;
            view.fixture.platform_window().simulate_click(
                { ui::px(object->origin.x + object->size.width / 2),
                  ui::px(object->origin.y + object->size.height / 2) });
            view.fixture.t.platform.run_until_parked();
            std::vector<std::string> expected;
            if (linked) {
                expected.push_back("https://example.com/alice");
            }
            EXPECT_EQ(view.fixture.t.platform.opened_urls(), expected) << name << " linked " << linked;
        }
    }
}

} // namespace
} // namespace velloc
