// Tables as elements: a horizontally scrolling table with measured columns, or a table whose
// columns share the width in proportion to their text; the host's actions under either.

#include "velloc/text/render/table_render.h"

#include <algorithm>
#include <iterator>

#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "ui/text/text_system.h"
#include "velloc/scrollable_mask.h"
#include "velloc/text/block_node.h"
#include "velloc/text/inline_flow_layout.h"
#include "velloc/text/inline_object.h"
#include "velloc/text/inline_text.h"
#include "velloc/text/render/paragraph_render.h"
#include "velloc/theme.h"

namespace velloc {

namespace {

// Each column starts from this width, so a column whose cells are all empty still comes out 48 px
// wide.
constexpr float least_column_px = 48;
// Room for the horizontal padding that render_table gives a cell, 0.5 rem on each side: 16 px when
// a rem is 16 px. If one changes, the other has to follow.
constexpr float cell_padding_px = 16;
constexpr float code_segment_px = 4;

// Knows ASCII white space only. It is asked about single bytes, and no byte of a multi-byte UTF-8
// character matches, so trimming cannot cut such a character; a no-break space counts as content
// and keeps its width.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The highlights of `highlights` that meet [start, end), moved to start at 0.
Ranged<InlineHighlight> cell_line_highlights(const Ranged<InlineHighlight>& highlights, size_t start,
                                             size_t end) {
    Ranged<InlineHighlight> out;
    for (const auto& [range, highlight] : highlights) {
        // For the line [5, 20), a highlight over [3, 10) is cut to [5, 10) and comes out as [0,
        // 5). One that ends where the line starts gives from == to and is dropped.
        size_t from = std::max(range.start, start);
        size_t to = std::min(range.end, end);
        if (from < to) {
            out.push_back({ ByteRange { from - start, to - start }, highlight });
        }
    }
    return out;
}

// The unwrapped width of one cell's content: each line without the white space at its ends, laid
// out as the flow lays out text (one shaped piece per size segment), and 4 px more for each size
// segment that holds inline code.
float cell_content_width(const Paragraph& paragraph, const NodeContext& context, ui::TextSystem& ts,
                         const ui::TextStyle& style) {
    std::string text;
    Ranged<InlineHighlight> highlights;
    for (const InlineNode& node : paragraph.inlines) {
        // Marks count bytes from the start of their own node. After 6 bytes of earlier nodes, a
        // mark over [0, 4) becomes [6, 10) in the joined text.
        size_t offset = text.size();
        text += node.text.view();
        Ranged<InlineHighlight> node_highlights;
        for (const auto& [range, mark] : node.marks) {
            node_highlights.push_back({ ByteRange { range.start + offset, range.end + offset },
                                        node::mark_highlight(mark, context) });
        }
        // A node's ranges all lie after the run's so far: combined on their own and appended,
        // they give what combining the whole run again would, without redoing it per node.
        auto combined = inline_text::combine_highlights({}, node_highlights);
        highlights.insert(highlights.end(), std::make_move_iterator(combined.begin()),
                          std::make_move_iterator(combined.end()));
    }
    float widest = 0;
    size_t line_start = 0;
    while (line_start <= text.size()) {
        // Without a further line break, find returns npos, which min turns into the end of the
        // text: that line is the last one.
        size_t line_end = std::min(text.find('\n', line_start), text.size());
        size_t lo = line_start;
        size_t hi = line_end;
        while (lo < hi && is_space(text[lo])) {
            ++lo;
        }
        while (hi > lo && is_space(text[hi - 1])) {
            --hi;
        }
        // A line of nothing but white space has no width. If the cell has no other lines the
        // result is 0, and the column falls back on its least width.
        if (lo < hi) {
            std::string_view line = std::string_view(text).substr(lo, hi - lo);
            Ranged<InlineHighlight> line_highlights = cell_line_highlights(highlights, lo, hi);
            float width =
                inline_flow::layout_measured_flow(ts, line, line_highlights, {}, style, std::nullopt)
                    .widest.value;
            // The extra is added once per segment, however many code highlights meet it. Touching
            // is not meeting: with segments [0, 4) and [4, 9) and code over [4, 9), only the
            // second one adds 4 px.
            for (const auto& [segment, scale] : inline_text::text_size_ranges(line.size(), line_highlights)) {
                bool code =
                    std::any_of(line_highlights.begin(), line_highlights.end(), [&](const auto& entry) {
                        return entry.second.code && entry.first.start < segment.end &&
                               segment.start < entry.first.end;
                    });
                if (code) {
                    width += code_segment_px;
                }
            }
            widest = std::max(widest, width);
        }
        if (line_end >= text.size()) {
            break;
        }
        line_start = line_end + 1;
    }
    return widest;
}

// Decides how measure_table_columns measures a cell: one custom node is enough to send the whole
// cell through cell_flow_width instead of cell_content_width.
bool holds_object(const Paragraph& paragraph) {
    return std::any_of(paragraph.inlines.begin(), paragraph.inlines.end(),
                       [](const InlineNode& node) { return node.custom() != nullptr; });
}

// A cell with inline objects is measured as the flow that shows it: its text, images and
// objects on unwrapped lines, the objects as their renderers draw them.
float cell_flow_width(const Paragraph& paragraph, const NodeContext& context, ui::ElementContext& cx,
                      const ui::TextStyle& style) {
    FlowContent flow = flow_content(paragraph, FlowInputs {}, context, cx.scale_factor(), cx.app());
    // The objects come from flow_content without a size, so they have to be measured before
    // intrinsic_width adds up the boxes. Image boxes carry no object and are passed over.
    for (InlineBox& box : flow.boxes) {
        if (box.object) {
            box.object->measure(cx);
        }
    }
    return inline_flow::intrinsic_width(cx.text_system(), flow.text.text, flow.text.highlights, flow.boxes, style)
        .value;
}

// The longest text of a column, counted as at least 5 so that a column of empty or very short
// cells still gets a share of the width. Rows too short to reach the column are skipped.
size_t column_text_length(const Table& table, size_t column) {
    size_t longest = 5;
    for (const TableRow& row : table.rows) {
        if (column < row.cells.size()) {
            longest = std::max(longest, row.cells[column].paragraph.text_length());
        }
    }
    return longest;
}

} // namespace

// Works in two passes: each cell first raises the natural width of its column to what it needs,
// then the given widths and their total are derived from the finished natural widths. Cells beyond
// the table's column count are not measured, so both vectors hold exactly one entry per column.
TableColumns measure_table_columns(const Table& table, const NodeContext& context, ui::Window& window,
                                   ui::App& app, bool no_wrap) {
    ui::ElementContext& cx = ui::current_element_context(window);
    // A copy: measuring an object lays out its element, which may push and pop text styles.
    ui::TextStyle style = cx.text_style();
    ui::TextSystem& ts = ui::text_system(app);
    size_t n = table.column_count();
    TableColumns columns;
    columns.natural.assign(n, least_column_px);
    for (const TableRow& row : table.rows) {
        for (size_t i = 0; i < row.cells.size() && i < n; ++i) {
            const Paragraph& paragraph = row.cells[i].paragraph;
            float w = holds_object(paragraph) ? cell_flow_width(paragraph, context, cx, style)
                                              : cell_content_width(paragraph, context, ts, style);
            // Every column but the last gets 1 px more for the line render_table draws at a cell's
            // right. Content of 100 px needs 117 px, or 116 px in the last column.
            float needed = w + cell_padding_px + (i + 1 < n ? 1 : 0);
            columns.natural[i] = std::max(columns.natural[i], needed);
        }
    }
    // The total is 2 px more than the columns together: widths of 160 and 300 give 462.
    columns.table_width = 2;
    for (float natural : columns.natural) {
        // A column that may wrap gets half its natural width, held between 160 and 480 px, but
        // never more than the natural width itself. Natural widths of 100, 200, 600 and 1200 px
        // give 100, 160, 300 and 480.
        float width = no_wrap ? natural : std::min(natural, std::max(160.0f, std::min(480.0f, natural / 2)));
        columns.widths.push_back(width);
        columns.table_width += width;
    }
    return columns;
}

// Builds the rows once for both layouts and then puts them either into a scroll area or into a
// plain box. The table style's horizontal overflow picks the layout. A block that is not a table
// gives an empty element.
ui::AnyElement BlockNode::render_table(size_t key, const NodeContext& context, ui::Window& window,
                                       ui::App& app) const {
    const Table* table = get<Table>();
    if (!table) {
        return ui::into_any_element(ui::div());
    }
    const TextViewStyle& style = view_style(context);
    Theme theme = Theme::global(app);
    // The table's start in the source names its elements and its scroll state; the caller's key
    // stands in when the source position is not known.
    size_t table_key = table->span ? table->span->start : key;
    size_t n = table->column_count();
    bool scrolling = style.table.layout.overflow.x == ui::Overflow::Scroll;

    TableColumns columns;
    // Measuring lays out the text of every cell, so it is done only when the widths are used. In
    // the other layout `columns` stays empty and must not be indexed.
    if (scrolling) {
        bool no_wrap = style.table_cell.text.white_space == ui::WhiteSpace::Nowrap;
        columns = measure_table_columns(*table, context, window, app, no_wrap);
    }

    std::vector<ui::AnyElement> rows;
    // Runs on through all rows, starting at 1, so that each cell has its own leaf key: in a table
    // with three cells per row, the second row begins with 4.
    size_t cell_number = 0;
    for (size_t r = 0; r < table->rows.size(); ++r) {
        const TableRow& row = table->rows[r];
        ui::Div row_box = ui::div().w_full().flex().flex_row();
        if (r + 1 < table->rows.size()) {
            row_box = std::move(row_box).border_b(ui::px(1)).border_color(style.border_color);
        }
        // The first row is the head. The style's own head settings are applied after the default
        // colors so that they can replace them.
        if (r == 0) {
            row_box = std::move(row_box).bg(style.surface_color).text_color(style.text_color);
            row_box.style_refinement().refine(style.table_head);
        }
        for (size_t i = 0; i < row.cells.size(); ++i) {
            ++cell_number;
            ui::Div cell =
                ui::div().flex().flex_col().overflow_hidden().p_y(ui::rems(0.25f)).p_x(ui::rems(0.5f));
            // There may be fewer alignments than cells; a cell without one counts as 0, and any
            // value other than 1 or 2 leaves the text alignment as it is.
            uint8_t alignment = i < table->alignments.size() ? table->alignments[i] : 0;
            if (alignment == 1) {
                cell.style_refinement().text.align = ui::TextAlign::Center;
            } else if (alignment == 2) {
                cell.style_refinement().text.align = ui::TextAlign::Right;
            }
            if (i + 1 < row.cells.size()) {
                cell = std::move(cell).border_r(ui::px(1)).border_color(style.border_color);
            }
            // Comes after the padding, alignment and border, so a setting in the table's cell
            // style takes precedence over them.
            cell.style_refinement().refine(style.table_cell);
            std::optional<TextLeafKey> leaf =
                table->span ? std::optional(TextLeafKey { table->span->start, cell_number }) : std::nullopt;
            cell = std::move(cell).child(row.cells[i].paragraph.render(leaf, context, window, app));
            // The widths exist only for the first n columns, so a surplus cell must not look them
            // up. The others start at their natural width, share spare room in proportion to it,
            // and shrink no further than the given width: a natural 600 px column that may wrap
            // can go down to 300.
            if (scrolling && i < n) {
                cell = std::move(cell)
                           .flex_basis(ui::px(columns.natural[i]))
                           .flex_grow(columns.natural[i])
                           .flex_shrink(1)
                           .min_w(ui::px(columns.widths[i]));
            } else if (!scrolling) {
                // The share is a weight, not a fraction of the row: lengths of 10 and 30 ask for
                // 10 and 30 times its width, and shrinking in proportion leaves about a quarter
                // and three quarters. The cap of 150 keeps one long text from squeezing the rest,
                // and 4 rem is the floor.
                float share = float(std::min<size_t>(column_text_length(*table, i), 150));
                cell = std::move(cell).w(ui::relative(share)).min_w(ui::rems(4));
            }
            row_box = std::move(row_box).child(std::move(cell));
        }
        rows.push_back(ui::into_any_element(std::move(row_box)));
    }

    ui::Div outer = ui::div().w_full().flex().flex_col().pb(ui::rems(1));
    if (scrolling) {
        // The given widths add up to the table's width, which makes it scroll in a narrower view;
        // the minimum of the full width lets it fill a wider one.
        ui::Div table_box = ui::div().flex().flex_col().w(ui::px(columns.table_width)).min_w(ui::relative(1));
        for (auto& row : rows) {
            table_box = std::move(table_box).child(std::move(row));
        }
        // The handle is looked up under the table's key, because the elements are built anew on
        // each render and a fresh handle would forget the scroll position.
        ui::Entity<ui::ScrollHandle> handle = ui::use_keyed_state<ui::ScrollHandle>(
            window, ui::ElementId("table-scroll", table_key), [] { return ui::ScrollHandle(); });
        // Background and border go to the scroll area and not to the table inside it. The table
        // style is refined in last, over these defaults.
        ui::StyleRefinement container = ui::StyleRefinement()
                                            .bg(theme.tokens.colors.raised_surface)
                                            .border(ui::px(1))
                                            .border_color(style.border_color);
        container.refine(style.table);
        outer = std::move(outer).child(
            scrollable_mask::horizontal_scroll_area(ui::ElementId("table", table_key), handle.read(app),
                                                    container, ui::into_any_element(std::move(table_box))));
    } else {
        ui::Div table_box = ui::div()
                                .flex()
                                .flex_col()
                                .w_full()
                                .bg(theme.tokens.colors.raised_surface)
                                .border(ui::px(1))
                                .border_color(style.border_color)
                                .overflow_hidden();
        for (auto& row : rows) {
            table_box = std::move(table_box).child(std::move(row));
        }
        table_box.style_refinement().refine(style.table);
        outer = std::move(outer).child(std::move(table_box));
    }
    // Added to the outer box, below the table, so the actions do not scroll sideways with the
    // columns.
    if (context.table_actions) {
        outer = std::move(outer).child(
            ui::div()
                .id(ui::ElementId("table-actions", table_key))
                .mt(ui::rems(0.25f))
                .child(context.table_actions(*table->cached_table_data(), window, app)));
    }
    return ui::into_any_element(std::move(outer));
}

} // namespace velloc
