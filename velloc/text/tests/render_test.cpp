// Documents rendered through the whole frame pipeline on the headless platform. With
// QUENZA_SCREENSHOT_DIR set, the pictures are written there (render_*.png) to be looked at; the
// checks pin the layout rules that a picture shows poorly: gaps, column sizes, link handling,
// caches.

#include <gtest/gtest.h>

#include <filesystem>

#include "ui/text/text_system.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/inline_text.h"
#include "velloc/text/render/paragraph_render.h"
#include "velloc/text/render/table_render.h"
#include "velloc/text/tests/document_page.h"
#include "velloc/text/tests/screenshot.h"
#include "velloc/text/text_view.h"
#include "velloc/theme.h"

namespace velloc {
namespace {

// Draws parsed markdown in headless windows and checks the outcome through layout numbers, cached
// objects, opened URLs or the pixels of the last frame. Most document tests use DocumentWindow,
// which parses its source once and builds the elements again for each frame from the context and
// document it stores, so a test may change the context and then redraw. Tests that need other
// content give a WindowFixture their own builder, and the inline layout test calls the flow code
// without a window. Several tests mainly produce pictures and check little beyond parsing and
// drawing to the end.
constexpr std::string_view sample = R"(# Release notes

Plain text with **bold**, *italic*, ~~struck~~, `inline code` and a [link](https://example.com/docs).
This long sentence keeps going so that the paragraph has to wrap onto a second row in a narrow window.

## Lists

1. First item
2. Second item with a nested list
   - nested one
   - nested two
3. Third item

   A second paragraph of the third item.

- [x] Done task
- [ ] Open task

> A quoted paragraph, shown in the muted colour with a bar on its left.

```cpp
int main() { return 0; }
```

| Name | Count | Note |
| :--- | ----: | :--: |
| apples | 3 | fresh |
| pears | 12 | a longer note in a cell |

---

Final paragraph after the rule.
)";

// A function that returns a value cannot use ASSERT, so a failed parse is recorded as a test
// failure and the caller carries on with a default document.
ParsedDocument parse(std::string_view source, NodeContext& context) {
    auto document = markdown::parse(source, context);
    EXPECT_TRUE(document.has_value());
    return document ? *document : ParsedDocument {};
}

// The order of the members matters: parsing reads the context, and the fixture already builds a
// frame in its constructor, which needs both. The builder captures this, so a DocumentWindow must
// stay where it was made and not be copied or moved.
struct DocumentWindow {
    NodeContext context;
    ParsedDocument document;
    test::WindowFixture fixture;

    DocumentWindow(std::string_view source, ui::Size<ui::Pixels> size,
                   std::shared_ptr<TextViewStyle> style = {})
        : context(make_context(std::move(style))), document(parse(source, context)),
          fixture([this](ui::Window& window, ui::App& app) { return build(window, app); }, false, size) {}

    static NodeContext make_context(std::shared_ptr<TextViewStyle> style) {
        NodeContext context;
        // A null style is replaced by a default one, so the context holds a style for each window
        // made here.
        context.style = style ? style : std::make_shared<TextViewStyle>();
        return context;
    }
    // The 16 px padding and 20 px line height fix where text lands: the middle of a first plain
    // row is at y = 16 + 10 = 26, which the click test relies on. Change these numbers and that
    // test's coordinates together.
    ui::AnyElement build(ui::Window& window, ui::App& app) {
        return ui::into_any_element(ui::div()
                                        .size_full()
                                        .bg(ui::white())
                                        .text_color(view_style(context).text_color)
                                        .text_size(ui::px(14))
                                        .line_height(ui::px(20))
                                        .p(ui::px(16))
                                        .flex()
                                        .flex_col()
                                        .child(document.render_root(context, window, app)));
    }
    void save(const std::string& name) { test::save_screenshot(fixture.platform_window(), name); }
};

TEST(DocumentRender, SampleDocumentAtScaleOneAndTwo) {
    for (float scale : { 1.0f, 2.0f }) {
        auto style = std::make_shared<TextViewStyle>();
        style->table.layout.overflow.x = ui::Overflow::Scroll;
        DocumentWindow view(sample, { ui::px(520), ui::px(900) }, style);
        // The logical size stays 520 by 900 while the scale changes, so the layout is the same and
        // only the pixel count grows: the frame is 520 pixels wide at scale 1 and 1040 at scale 2.
        view.fixture.platform_window().simulate_resize({ ui::px(520), ui::px(900) }, scale);
        view.fixture.redraw();
        const auto& frame = view.fixture.platform_window().last_frame();
        EXPECT_EQ(frame.width(), int(520 * scale));
        view.save(scale == 1 ? "render_sample_1x.png" : "render_sample_2x.png");
    }
}

// The adjacent literals join into one string without gaps. It is appended to a data URL, so the
// picture travels inside the document and the test reads no file.
constexpr std::string_view image_png =
    "iVBORw0KGgoAAAANSUhEUgAAABgAAAAQCAYAAAAMJL+"
    "VAAAAUklEQVR4nO3NoRJEABQAQF8iiqIoiqIoiqKRRFG8ePHiRVE0kuh32N8w88LmTdLxuD"
    "NyCkoqahpaOnoGJmYWPnz58WdlY+fkIokggggiiOANwQOH6RW9Q0OlDwAAAABJRU5ErkJggg==";

TEST(DocumentRender, InlineFlowHeadingsCodeActionsAndAWideScrollingTable) {
    std::string source =
        "# One\n## Two\n### Three\n#### Four\n\nText with an image ![dot](data:image/png;base64,";
    source += image_png;
    source += ") inside, `code` and a [ref link][r] that keeps wrapping to the next row.\n\n";
    source += "![alone](data:image/png;base64,";
    source += image_png;
    source += ")\n\n![missing](https://example.com/x.png)\n\n";
    source += "```\nlet x = 1;\n```\n\n";
    source +=
        "| Column one | Column two with a very long header text | Three |\n|---|---|---|\n| a | b | c |\n\n";
    // The definition comes last, so the reference link in the paragraph above has to be resolved
    // forwards.
    source += "[r]: https://example.com/ref\n";
    auto style = std::make_shared<TextViewStyle>(TextViewStyle::from_colors(ColorTokens::light(), false));
    style->table.layout.overflow.x = ui::Overflow::Scroll;
    // Unwrapped cells keep the long header on one row instead of folding it to fit the narrow
    // window, which gives the horizontal scrolling set above something to do.
    style->table_cell.text.white_space = ui::WhiteSpace::Nowrap;
    DocumentWindow view(source, { ui::px(360), ui::px(640) }, style);
    // Both action hooks are set after the window has built its first frame, so they take effect
    // from the redraws below.
    view.context.code_block_actions = [](const CodeBlock&, ui::Window&, ui::App&) {
        return ui::into_any_element(ui::div().p_x(ui::px(4)).child("Copy"));
    };
    std::vector<std::string> actions;
    view.context.table_actions = [&](const TableData& data, ui::Window&, ui::App&) {
        // Recording the first header cell shows that the hook is handed the data of the table
        // being drawn. It is called while frames are built, so the list may hold an entry from
        // each scale.
        actions.push_back(data.header.front());
        return ui::into_any_element(ui::div().child("Table actions"));
    };
    for (float scale : { 1.0f, 2.0f }) {
        view.fixture.platform_window().simulate_resize({ ui::px(360), ui::px(640) }, scale);
        view.fixture.redraw();
        view.save(scale == 1 ? "render_flow_1x.png" : "render_flow_2x.png");
    }
    // Calling back() on an empty vector is undefined, so the test stops here if the hook never
    // ran.
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back(), "Column one");
}

TEST(DocumentRender, ProportionalTableAndHtmlDocument) {
    // Uses the default style, where the two tests above ask for horizontal scrolling. No size is
    // checked: the test passes once the source parses and the frame is drawn, and the column
    // widths are judged from the picture.
    DocumentWindow view("| a | a much longer header |\n|---|---|\n| 1 | 2 |\n\nAfter.",
                        { ui::px(400), ui::px(200) });
    view.fixture.redraw();
    view.save("render_table_proportional.png");
}

TEST(DocumentRender, LinkClickGoesToTheCallbackOrOpensAllowedSchemesOnly) {
    struct Case {
        const char* url;
        bool callback;
        std::vector<std::string> opened;
        std::vector<std::string> handed;
    };
    // Without a callback the scheme decides: https and mailto are opened, the latter in capitals
    // too, while file and javascript are dropped. With a callback the URL is handed over whatever
    // its scheme, and nothing is opened, as the last case shows with the same file URL that was
    // dropped before.
    const Case cases[] = {
        { "https://example.com/", false, { "https://example.com/" }, {} },
        { "file:///etc/passwd", false, {}, {} },
        { "javascript:alert(1)", false, {}, {} },
        { "MAILTO:a@b.c", false, { "MAILTO:a@b.c" }, {} },
        { "file:///etc/passwd", true, {}, { "file:///etc/passwd" } },
    };
    for (const Case& c : cases) {
        std::vector<std::string> handed;
        // A new fixture for each case starts with no opened URLs, so the lists can be compared
        // whole.
        test::WindowFixture fixture([](ui::Window&, ui::App&) { return ui::into_any_element(ui::div()); },
                                    false);
        // Left empty, the handler stands for a view without a callback.
        LinkClickHandler handler;
        if (c.callback) {
            handler = [&](std::string_view url) { handed.emplace_back(url); };
        }
        inline_text::handle_link_click(handler, c.url, fixture.app());
        EXPECT_EQ(fixture.t.platform.opened_urls(), c.opened) << c.url;
        EXPECT_EQ(handed, c.handed) << c.url;
    }
}

TEST(DocumentRender, ClickingALinkOpensItsUrl) {
    DocumentWindow view("[open](https://example.com/x) the link", { ui::px(300), ui::px(100) });
    view.fixture.redraw();
    auto& window = view.fixture.platform_window();
    // The text starts at x = 16 and its row spans y from 16 to 36, so this point is 4 px into the
    // link and halfway down the row.
    window.simulate_click({ ui::px(20), ui::px(26) });
    // The click may leave work queued, so the queue is drained before the opened URLs are read.
    view.fixture.t.platform.run_until_parked();
    EXPECT_EQ(view.fixture.t.platform.opened_urls(), std::vector<std::string> { "https://example.com/x" });
    // Same row but far to the right of the four-letter link: the count must stay at one.
    window.simulate_click({ ui::px(200), ui::px(26) });
    view.fixture.t.platform.run_until_parked();
    EXPECT_EQ(view.fixture.t.platform.opened_urls().size(), 1u);
}

TEST(TableColumns, NaturalAndGivenWidths) {
    NodeContext context;
    // Returns a copy because the parsed document dies with the call. If the first block is not a
    // table, the failure is recorded and an empty table comes back.
    auto table_of = [&](std::string_view source) {
        ParsedDocument document = parse(source, context);
        const Table* table = document.blocks->empty() ? nullptr : (*document.blocks)[0].get<Table>();
        EXPECT_NE(table, nullptr);
        return table ? *table : Table {};
    };
    std::string wide_cell(300, 'w');
    Table narrow = table_of("| a | b |\n|---|---|\n| 1 | 2 |");
    Table wide = table_of("| " + wide_cell + " | b |\n|---|---|\n| 1 | 2 |");
    // The same 40 letters as inline code and as plain text, so a difference between the two widths
    // can only come from how code is measured.
    Table code = table_of("| `" + std::string(40, 'c') + "` |\n|---|");
    Table plain = table_of("| " + std::string(40, 'c') + " |\n|---|");

    // Columns are measured in the text style of the frame being built.
    ui::TextStyle style;
    std::vector<TableColumns> measured;
    test::WindowFixture fixture(
        [&](ui::Window& window, ui::App& app) {
            // Keeps the frame's text style so that the expected width below is shaped with the
            // very style the columns were measured in.
            style = ui::text_style(window);
            // The wide table is measured with the last argument both false and true; the checks
            // below show that false caps a column and true leaves it at its natural width.
            // Assigning the whole list means a further frame replaces the results rather than
            // adding to them.
            measured = { measure_table_columns(narrow, context, window, app, false),
                         measure_table_columns(wide, context, window, app, false),
                         measure_table_columns(wide, context, window, app, true),
                         measure_table_columns(code, context, window, app, true),
                         measure_table_columns(plain, context, window, app, true) };
            return ui::into_any_element(ui::div());
        },
        false);
    // The builder has already run, as the fixture draws its first frame while it is constructed.
    ASSERT_EQ(measured.size(), 5u);
    ui::TextSystem& ts = ui::text_system(fixture.app());

    const TableColumns& columns = measured[0];
    // Two different letters give the same 48 px, the least width a column takes here, not the
    // width of their text. The table then measures 48 + 48 + 2 = 98.
    EXPECT_EQ(columns.natural, (std::vector<float> { 48, 48 }));
    EXPECT_FLOAT_EQ(columns.table_width, 48 + 48 + 2);

    const TableColumns& wrapped = measured[1];
    const TableColumns& kept = measured[2];
    float content =
        ts.shape_line(wide_cell, style.font_size, std::vector { style.run(wide_cell.size()) }).width().value;
    // Makes sure that the text is at least twice the 480 px cap, so the wrapped case really runs
    // into it.
    ASSERT_GT(content, 960);
    // The natural width is the text plus 17 px, that is 8 px of padding on either side and 1 px of
    // border. It is not capped even when the column's final width is, as the next check shows.
    EXPECT_FLOAT_EQ(wrapped.natural[0], content + 17);
    EXPECT_FLOAT_EQ(wrapped.widths[0], 480);
    EXPECT_FLOAT_EQ(kept.widths[0], content + 17);
    EXPECT_FLOAT_EQ(wrapped.table_width, 480 + 48 + 2);

    // Inline code is measured at its own scale and adds 4 px per segment.
    EXPECT_NE(measured[3].natural[0], measured[4].natural[0]);
}

// The x ranges of the runs of `is` pixels along logical row `y`, in logical pixels.
template<typename F>
std::vector<std::pair<float, float>> runs_along(const ui::PixelBuffer& frame, float logical_width, float y, F is) {
    // The scale is worked out from the frame itself, so callers give logical positions at any
    // scale. The row must lie inside the frame.
    float scale = float(frame.width()) / logical_width;
    int row = int(y * scale);
    std::vector<std::pair<float, float>> runs;
    for (int x = 0; x < frame.width(); ++x) {
        if (!is(frame.color(x, row))) {
            continue;
        }
        // Exact comparison of floats holds here because the end of the last run and the start of
        // this pixel are the same whole number divided by the same scale. At scale 2, pixels 6 and
        // 7 become 3..3.5 and 3.5..4, which join into 3..4.
        if (!runs.empty() && runs.back().second == x / scale) {
            runs.back().second = (x + 1) / scale;
        } else {
            runs.push_back({ x / scale, (x + 1) / scale });
        }
    }
    return runs;
}

TEST(TableColumns, ACellWithAnInlineObjectIsAsWideAsItsFlow) {
    // `badge` code spans become inline objects drawn as red boxes 60 px wide.
    auto extensions = std::make_shared<MarkdownExtensions>();
    extensions->revision = 1;
    extensions->inline_parsers.push_back(
        [](const markdown::Node& node, const MarkdownParseContext&) -> std::optional<MarkdownNode> {
            if (node.kind != markdown::NodeKind::InlineCode || node.value != "badge") {
                return std::nullopt;
            }
            MarkdownNode badge;
            badge.name = SharedString("badge");
            // One letter of text stands for a box 60 px wide, so a column measured from the text
            // instead of the drawn object would be far too narrow and fail the checks below.
            badge.text = SharedString("b");
            return badge;
        });
    extensions->inline_renderers["badge"] = [](const MarkdownNode&, const InlineRenderContext&, ui::Window&,
                                               ui::App&) -> std::optional<InlineElement> {
        InlineElement element;
        element.element = ui::into_any_element(ui::div().w(ui::px(60)).h(ui::px(12)).bg(ui::rgb(0xff0000)));
        return element;
    };
    TextViewStyle style;
    style.table.layout.overflow.x = ui::Overflow::Scroll;
    // Pure green, like the pure red of the badge, can be told apart from the black text on white
    // when pixels are searched.
    style.border_color = ui::rgb(0x00ff00);
    // The second column is wider than the view, so the first keeps exactly its measured width.
    std::string source = "| Left | Right |\n|---|---|\n| Hi `badge` | " + std::string(120, 'r') + " |";
    constexpr float width = 320;
    // The builder refers to the style, the source and the extensions by reference, so they are
    // declared before the fixture and outlive it.
    test::WindowFixture fixture(
        [&](ui::Window&, ui::App&) {
            return ui::into_any_element(ui::div()
                                            .size_full()
                                            .bg(ui::white())
                                            .text_color(ui::black())
                                            .text_size(ui::px(14))
                                            .line_height(ui::px(20))
                                            .p(ui::px(10))
                                            .child(TextView::markdown("view", SharedString(source))
                                                       .style(style)
                                                       .extensions(extensions)));
        },
        false, { ui::px(width), ui::px(160) });
    auto is_red = [](ui::Rgba c) { return c.r > 0.9f && c.g < 0.1f && c.b < 0.1f; };
    // Borders at fractional positions blend into the white around them.
    auto is_border = [](ui::Rgba c) { return c.g > 0.9f && c.r < 0.9f && std::abs(c.r - c.b) < 0.05f; };
    for (float scale : { 1.0f, 2.0f }) {
        fixture.platform_window().simulate_resize({ ui::px(width), ui::px(160) }, scale);
        fixture.redraw();
        test::save_screenshot(fixture.platform_window(),
                              scale == 1 ? "render_table_object_1x.png" : "render_table_object_2x.png");
        const auto& frame = fixture.platform_window().last_frame();
        auto red = test::painted_area(frame, width, is_red);
        // There is no area to read when no red pixel was found, so the test stops before using it.
        ASSERT_TRUE(red.has_value()) << "scale " << scale;
        // Whole and on the cell's one row, after its text.
        EXPECT_NEAR(red->size.width, 60, 1);
        EXPECT_NEAR(red->size.height, 12, 1);
        // The borders crossed by the object's row: the table's left edge, then the first cell's
        // right edge.
        auto borders = runs_along(frame, width, red->origin.y + red->size.height / 2, is_border);
        // Fewer than two runs would make the indexing below read past the end.
        ASSERT_GE(borders.size(), 2u) << "scale " << scale;
        // Measures from the inner side of the left border, where the cell's padding begins.
        float cell_left = borders[0].second;
        // The end of the second run includes the cell's right border. If it lay at 130, the object
        // would have to end at 130 - 1 - 8 = 121, give or take a pixel.
        float cell_right = borders[1].second;
        // Past the 8 px of padding there must be at least 10 px more, the room taken by the word
        // before the badge.
        EXPECT_GT(red->origin.x, cell_left + 8 + 10);
        // The column is the flow's width plus the padding and the border: the object ends where
        // the cell's content does.
        EXPECT_NEAR(red->origin.x + red->size.width, cell_right - 1 - 8, 1) << "scale " << scale;
    }
}

TEST(TextViewStyle, TakesTheThemeColours) {
    ColorTokens colors = ColorTokens::light();
    TextViewStyle style = TextViewStyle::from_colors(colors, true);
    EXPECT_EQ(style.text_color, colors.text);
    EXPECT_EQ(style.secondary_color, colors.muted_text);
    EXPECT_EQ(style.strong_color, colors.primary);
    EXPECT_EQ(style.surface_color, colors.accent);
    EXPECT_EQ(style.highlight.background_color, colors.accent);
    EXPECT_EQ(style.border_color, colors.border);
    EXPECT_TRUE(style.dark);
    // Two styles built separately from the same colours must compare equal, since the paragraph
    // cache is kept or dropped by comparing styles by value.
    EXPECT_EQ(TextViewStyle::from_colors(colors, true), style);
}

TEST(ParagraphRender, CacheKeptForAnEqualStyleAndRebuiltForAnother) {
    NodeContext context;
    context.style = std::make_shared<TextViewStyle>();
    ParsedDocument document = parse("Some *marked* text", context);
    const Paragraph* paragraph = (*document.blocks)[0].get<Paragraph>();
    ASSERT_NE(paragraph, nullptr);
    // Renders the paragraph alone, without a document root. The pointer leads into the document's
    // blocks, so the document has to outlive the fixture.
    test::WindowFixture fixture(
        [&](ui::Window& window, ui::App& app) {
            return paragraph->render(std::nullopt, context, window, app);
        },
        false);
    auto first = paragraph->render_cache.get();
    ASSERT_NE(first, nullptr);
    // The cached text has lost its emphasis markers.
    EXPECT_EQ(paragraph->state->get().text.view(), "Some marked text");

    // A new object with equal contents: the cache must survive, so comparing style pointers would
    // not be enough.
    context.style = std::make_shared<TextViewStyle>();
    fixture.redraw();
    EXPECT_EQ(paragraph->render_cache.get(), first);

    auto changed = std::make_shared<TextViewStyle>();
    // The text has no strong part, yet the cache must be rebuilt: any change in the style counts,
    // not just one that this paragraph would show.
    changed->strong_color = ui::hsla(0.6f, 1, 0.5f, 1);
    context.style = changed;
    fixture.redraw();
    EXPECT_NE(paragraph->render_cache.get(), first);
}

TEST(InlineTextLayout, WrapsAtTheWidthAndKeepsBoxesInTheFlow) {
    // The flow is laid out without a window; the app is needed only for its text system.
    ui::test::TestApp t;
    ui::TextSystem& ts = ui::text_system(t.app);
    ui::TextStyle style;
    style.font_size = ui::px(14);
    style.line_height = ui::TextLength { false, 20 };
    std::string text = "one two three four five six seven eight nine ten";
    std::vector<InlineBox> boxes;
    auto wide = inline_flow::layout_measured_flow(ts, text, {}, boxes, style, ui::px(2000));
    ASSERT_EQ(wide.rows.size(), 1u);
    auto narrow = inline_flow::layout_measured_flow(ts, text, {}, boxes, style, ui::px(80));
    EXPECT_GT(narrow.rows.size(), 2u);
    // Without boxes each row is exactly one line high, so four rows would give 80 px.
    EXPECT_FLOAT_EQ(narrow.height.value, 20.0f * float(narrow.rows.size()));
    for (const auto& row : narrow.rows) {
        // A row may run past the 80 px limit by the width of one space, which leaves room for the
        // space at which it breaks.
        EXPECT_LE(row.width.value,
                  80 + ts.shape_line(" ", style.font_size, std::vector { style.run(1) }).width().value);
    }
    // The rows cover the text in order.
    EXPECT_EQ(narrow.rows.front().start, 0u);
    EXPECT_EQ(narrow.rows.back().end, text.size());

    auto image = std::make_shared<ui::ImageData>();
    image->width = 30;
    image->height = 40;
    text = "ab";
    // The box sits at byte 1, between the two letters. Only its height is given, so the width
    // follows from the image: 40 * 30 / 40 = 30.
    boxes.push_back({ 1, image, std::nullopt, Length::pixels(40), std::nullopt });
    auto with_box = inline_flow::layout_measured_flow(ts, text, {}, boxes, style, ui::px(2000));
    ASSERT_EQ(with_box.rows.size(), 1u);
    // The pieces are the letter a, the box and the letter b, which is why the box is read at index
    // 1 below.
    ASSERT_EQ(with_box.rows[0].pieces.size(), 3u);
    // The box, 30 wide from its 3:4 shape, stands centred on the middle of the text's line box,
    // and the row grows around it.
    const auto& row = with_box.rows[0];
    const auto& box = row.pieces[1];
    EXPECT_FLOAT_EQ(box.box_size.width.value, 30);
    EXPECT_FLOAT_EQ(row.height.value, 40);
    // With the row's top at 0, the 40 px box has its middle at 20. The 20 px line box must then
    // start at 10, so that its own middle, 10 + 10, falls on the same height.
    EXPECT_NEAR((row.box_top(ui::Pixels(), box) + box.box_size.height / 2).value,
                (row.text_top(ui::Pixels(), ui::px(20)) + ui::px(10)).value, 0.01);
}

} // namespace
} // namespace velloc
