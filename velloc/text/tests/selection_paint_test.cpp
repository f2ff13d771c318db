// The shared selection of a document drawn over its text: paragraphs, list items, table cells
// and code, read from the states a selection gesture writes. Pictures: render_selection_*.png.

#include <gtest/gtest.h>

#include "velloc/tests/window_fixture.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/inline_text.h"
#include "velloc/text/render/paragraph_render.h"
#include "velloc/text/tests/document_page.h"
#include "velloc/text/tests/screenshot.h"

namespace velloc {
namespace {

constexpr std::string_view document_source = "First paragraph here.\n\n"
                                             "Second paragraph here.\n\n"
                                             "- item one\n- item two\n\n"
                                             "| head | other |\n|---|---|\n| cell | more |\n\n"
                                             "```\ncode text\n```\n\n"
                                             "Plain `code` flow.\n\n"
                                             "A long paragraph that wraps onto several rows in this narrow "
                                             "window, so that a selection from its first row to its last "
                                             "covers the rows between across the whole width.\n";

// The light selection colour over white: clearly blue.
bool is_selection(ui::Rgba c) {
    return c.b > c.r + 0.1f && c.b > 0.9f;
}

struct SelectionWindow {
    NodeContext context;
    ParsedDocument document;
    test::WindowFixture fixture;

    SelectionWindow()
        : context(make_context()), document(*markdown::parse(document_source, context)),
          fixture([this](ui::Window& window,
                         ui::App& app) { return test::document_page(document, context, window, app); },
                  false, { ui::px(360), ui::px(480) }) {}

    static NodeContext make_context() {
        NodeContext context;
        context.style = std::make_shared<TextViewStyle>();
        return context;
    }
    const BlockNode& block(size_t i) const { return (*document.blocks)[i]; }
    // The rows of the frame (in logical pixels) that hold selection colour, as [top, bottom) bands,
    // with the leftmost selected x of each band.
    struct Band {
        int top;
        int bottom;
        int left;
        int right;
    };
    std::vector<Band> bands() {
        const auto& frame = fixture.platform_window().last_frame();
        float scale = float(frame.width()) / 360;
        std::vector<Band> out;
        for (int y = 0; y < frame.height(); ++y) {
            int left = -1;
            int right = -1;
            for (int x = 0; x < frame.width(); ++x) {
                if (is_selection(frame.color(x, y))) {
                    left = left < 0 ? x : left;
                    right = x;
                }
            }
            int logical_y = int(float(y) / scale);
            if (left < 0) {
                continue;
            }
            int logical_left = int(float(left) / scale);
            int logical_right = int(float(right + 1) / scale);
            if (!out.empty() && out.back().bottom >= logical_y) {
                out.back().bottom = logical_y + 1;
                out.back().left = std::min(out.back().left, logical_left);
                out.back().right = std::max(out.back().right, logical_right);
            } else {
                out.push_back({ logical_y, logical_y + 1, logical_left, logical_right });
            }
        }
        return out;
    }
};

void select(const InlineStateHandle& state, size_t start, size_t end) {
    state->with([&](InlineState& s) { s.selection = ByteRange { start, end }; });
}

TEST(SelectionPaint, SelectionAcrossParagraphsListItemsAndTableCellsIsDrawnOverTheirText) {
    SelectionWindow view;
    ASSERT_EQ(view.bands().size(), 0u) << "nothing selected, nothing drawn";

    const auto& blocks = *view.document.blocks;
    ASSERT_GE(blocks.size(), 7u);
    const Paragraph* first = blocks[0].get<Paragraph>();
    const Paragraph* second = blocks[1].get<Paragraph>();
    const auto* list = blocks[2].get<BlockNode::List>();
    const Table* table = blocks[3].get<Table>();
    const CodeBlock* code = blocks[4].get<CodeBlock>();
    ASSERT_TRUE(first && second && list && table && code);
    const Paragraph* item_two = list->children[1].get<BlockNode::ListItem>()->children[0].get<Paragraph>();
    ASSERT_NE(item_two, nullptr);

    // A selection from the middle of the first paragraph to the first word of the table's body.
    select(first->state, 6, first->text().size());
    select(second->state, 0, second->text().size());
    select(list->children[0].get<BlockNode::ListItem>()->children[0].get<Paragraph>()->state, 0, 8);
    select(item_two->state, 0, 8);
    select(table->rows[0].cells[0].paragraph.state, 0, 4);
    select(table->rows[0].cells[1].paragraph.state, 0, 5);
    select(table->rows[1].cells[0].paragraph.state, 0, 4);
    select(code->state, 0, 4);

    for (float scale : { 1.0f, 2.0f }) {
        view.fixture.platform_window().simulate_resize({ ui::px(360), ui::px(480) }, scale);
        view.fixture.redraw();
        test::save_screenshot(view.fixture.platform_window(),
                              scale == 1 ? "render_selection_1x.png" : "render_selection_2x.png");
        auto bands = view.bands();
        // Two paragraphs, the two list items (rows that touch), the header row, the body row, the code.
        ASSERT_EQ(bands.size(), 6u) << "scale " << scale;
        EXPECT_GE(bands[2].bottom - bands[2].top, 38);
        // The first paragraph's selection starts after its first word; the second's at its start.
        EXPECT_GT(bands[0].left, 40);
        EXPECT_LE(bands[1].left, 11);
        for (const auto& band : bands) {
            EXPECT_GE(band.bottom - band.top, 14) << band.top;
        }
    }

    // Clearing the selection takes the highlight away.
    for (const BlockNode& block : blocks) {
        block.clear_selection();
    }
    view.fixture.redraw();
    EXPECT_TRUE(view.bands().empty());
}

TEST(SelectionPaint, RunsOfAFlowAreSelectedInTheirOwnStates) {
    SelectionWindow view;
    const Paragraph* flow = (*view.document.blocks)[5].get<Paragraph>();
    ASSERT_NE(flow, nullptr);
    // A paragraph with inline code is drawn as a flow whose last run keeps the paragraph's state.
    select(flow->state, 0, 5);
    view.fixture.redraw();
    auto bands = view.bands();
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_LE(bands[0].left, 11);
    flow->clear_selection();

    // From the first row's middle to the last row's middle: the rows between are selected whole.
    const Paragraph* wrapped = (*view.document.blocks)[6].get<Paragraph>();
    ASSERT_NE(wrapped, nullptr);
    select(wrapped->state, 20, wrapped->text().size() - 20);
    view.fixture.redraw();
    bands = view.bands();
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_GE(bands[0].bottom - bands[0].top, 60);
    EXPECT_LE(bands[0].left, 11);
    EXPECT_GE(bands[0].right, 349);
}

TEST(SelectionPaint, SelectedRangesOfSeveralRunsAreJoinedWhereTheyTouch) {
    auto a = new_inline_state();
    auto b = new_inline_state();
    auto c = new_inline_state();
    InlineTextContent content;
    content.text = std::string(30, 'x');
    content.selections = { { a, 0, 10 }, { b, 10, 10 }, { c, 20, 10 } };
    select(a, 4, 10);
    select(b, 0, 3);
    // Reversed ends and ends past the run are taken as the run's part.
    select(c, 50, 5);
    auto ranges = inline_text::selected_ranges(content);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].start, 4u);
    EXPECT_EQ(ranges[0].end, 13u);
    EXPECT_EQ(ranges[1].start, 25u);
    EXPECT_EQ(ranges[1].end, 30u);
}

} // namespace
} // namespace velloc
