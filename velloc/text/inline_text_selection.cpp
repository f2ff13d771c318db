// The selections of an inline text's runs, drawn over its rows: from the first end to the row's
// right edge, the rows between whole, and the last row up to the other end.

#include "velloc/text/inline_text.h"

#include <algorithm>

#include "ui/app.h"
#include "velloc/text/text_view_state.h"
#include "velloc/text_selection/projection.h"

namespace velloc {

namespace inline_text {

std::vector<ByteRange> selected_ranges(const InlineTextContent& content) {
    std::vector<ByteRange> ranges;
    for (const SelectionSource& source : content.selections) {
        if (!source.state) {
            continue;
        }
        std::optional<ByteRange> selection = source.state->get().selection;
        if (!selection) {
            continue;
        }
        size_t start = std::min({ selection->start, selection->end, source.length });
        size_t end = std::min(std::max(selection->start, selection->end), source.length);
        if (start < end) {
            ranges.push_back({ source.offset + start, source.offset + end });
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](ByteRange a, ByteRange b) { return a.start < b.start; });
    std::vector<ByteRange> joined;
    for (ByteRange range : ranges) {
        if (!joined.empty() && range.start <= joined.back().end) {
            joined.back().end = std::max(joined.back().end, range.end);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

bool view_is_selecting(const TextViewState& view, ui::App& app) {
    if (view.all_selected() || view.multi_click() || view.multi_click_text()) {
        return true;
    }
    if (!view.selectable) {
        return false;
    }
    const auto& snapshot = view.selection_adapter().snapshot(app);
    return snapshot && snapshot->positions && snapshot->positions->first != snapshot->positions->second;
}

std::optional<std::pair<ui::Point<ui::Pixels>, ui::Point<ui::Pixels>>>
view_selection_ends(const TextViewState& view, ui::App& app) {
    const TextViewSelectionAdapter& adapter = view.selection_adapter();
    const auto& snapshot = adapter.snapshot(app);
    if (!snapshot || !snapshot->positions) {
        return std::nullopt;
    }
    auto [anchor, head] = *snapshot->positions;
    if (snapshot->span == 0) {
        return std::pair { anchor, head };
    }
    // Views side by side: the text of one does not lie between the window points of the ends,
    // so an end in another view stands for this view's start (the selection began before it)
    // or its end (it goes on after it).
    constexpr float far = 1e7f;
    ui::Point<ui::Pixels> before { ui::px(-far), ui::px(-far) };
    ui::Point<ui::Pixels> after { ui::px(far), ui::px(far) };
    if (snapshot->span == 3) {
        return std::pair { before, after };
    }
    ui::Point<ui::Pixels> elsewhere = snapshot->span == 1 ? before : after;
    if (snapshot->anchor_participant == adapter.selectable().state().entity_id()) {
        return std::pair { anchor, elsewhere };
    }
    return std::pair { elsewhere, head };
}

} // namespace inline_text

void Inline::paint_selection(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                             ui::ElementContext& cx) {
    if (m_content.selections.empty()) {
        return;
    }
    std::vector<ui::Pixels> tops;
    ui::Pixels y = bounds.origin.y;
    for (const InlineFlowLayout::Row& row : laid_out.rows) {
        tops.push_back(y);
        y += row.height;
    }
    ui::TextAlign align = cx.text_style().align;
    auto row_x = [&](size_t r) {
        return bounds.origin.x + inline_flow::align_shift(align, bounds.size.width, laid_out.rows[r].width);
    };
    auto fill = [&](size_t r, ui::Pixels x0, ui::Pixels x1) {
        if (x1 > x0) {
            cx.paint_quad(ui::fill({ { x0, tops[r] }, { x1 - x0, laid_out.rows[r].height } },
                                   m_content.selection_color));
        }
    };
    // Inline objects paint their own selection: the text's goes around them.
    auto quad = [&](size_t r, ui::Pixels x0, ui::Pixels x1) {
        for (const InlineFlowLayout::Piece& piece : laid_out.rows[r].pieces) {
            if (piece.line || piece.box >= m_object_boxes.size() || !m_object_boxes[piece.box]) {
                continue;
            }
            ui::Pixels left = row_x(r) + piece.x;
            ui::Pixels right = left + piece.width();
            if (left < x1 && right > x0) {
                fill(r, x0, left);
                x0 = std::max(x0, right);
            }
        }
        fill(r, x0, x1);
    };
    ui::Pixels right = bounds.origin.x + bounds.size.width;
    for (ByteRange range : inline_text::selected_ranges(m_content)) {
        auto p0 = inline_flow::position_of(laid_out, range.start);
        auto p1 = inline_flow::position_of(laid_out, range.end);
        if (!p0 || !p1) {
            continue;
        }
        auto [r0, x0] = *p0;
        auto [r1, x1] = *p1;
        if (r0 == r1) {
            quad(r0, row_x(r0) + x0, row_x(r0) + x1);
            continue;
        }
        // Rows between the ends are selected across the whole width, as a text editor shows them.
        quad(r0, row_x(r0) + x0, right);
        for (size_t r = r0 + 1; r < r1; ++r) {
            quad(r, bounds.origin.x, right);
        }
        quad(r1, bounds.origin.x, row_x(r1) + x1);
    }
}

namespace {

// The rows of an inline text as the window selection reads them: positions of characters in
// window coordinates, each at the top of its row's line box.
class InlineSelectionLayout final : public TextSelectionLayout {
public:
    InlineSelectionLayout(std::shared_ptr<const InlineFlowLayout> layout, std::string_view text,
                          ui::Bounds<ui::Pixels> bounds, ui::TextAlign align, ui::Pixels line_height)
        : m_layout(std::move(layout)), m_len(text.size()), m_bounds(bounds), m_align(align),
          m_line_height(line_height) {
        ui::Pixels y = bounds.origin.y;
        for (const InlineFlowLayout::Row& row : m_layout->rows) {
            m_tops.push_back(row.text_top(y, line_height));
            y += row.height;
        }
        // Soft wraps per hard line: a row that starts right after a line feed opens a new line.
        for (size_t r = 0; r < m_layout->rows.size(); ++r) {
            size_t start = m_layout->rows[r].start;
            bool hard = r == 0 || (start > 0 && start <= text.size() && text[start - 1] == '\n');
            if (hard || m_wraps.empty()) {
                m_wraps.push_back(0);
            } else {
                ++m_wraps.back();
            }
        }
    }
    size_t len() const override { return m_len; }
    ui::Pixels line_height() const override { return m_line_height; }
    ui::Bounds<ui::Pixels> bounds() const override { return m_bounds; }
    std::vector<size_t> wrap_counts() const override { return m_wraps; }
    std::optional<ui::Point<ui::Pixels>> position_for_index(size_t index) const override {
        auto at = inline_flow::position_of(*m_layout, index);
        if (!at) {
            return std::nullopt;
        }
        auto [row, x] = *at;
        ui::Pixels shift = inline_flow::align_shift(m_align, m_bounds.size.width, m_layout->rows[row].width);
        return ui::Point<ui::Pixels> { m_bounds.origin.x + shift + x, m_tops[row] };
    }
    std::optional<size_t> index_for_position(ui::Point<ui::Pixels> point) const override {
        return inline_flow::index_at(*m_layout, m_bounds, m_align, point);
    }

private:
    std::shared_ptr<const InlineFlowLayout> m_layout;
    size_t m_len;
    ui::Bounds<ui::Pixels> m_bounds;
    ui::TextAlign m_align;
    ui::Pixels m_line_height;
    std::vector<ui::Pixels> m_tops;
    std::vector<size_t> m_wraps;
};

} // namespace

void Inline::join_window_selection(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                                   ui::ElementContext& cx) {
    ui::App& app = cx.app();
    auto view = current_text_view(app);
    if (!view) {
        return;
    }
    const TextViewState& state = view->read(app);
    if (!state.selectable) {
        return;
    }
    const TextViewSelectionAdapter& adapter = state.selection_adapter();
    ui::Pixels line_height = cx.text_style().resolved_line_height();
    auto layout =
        std::make_shared<InlineSelectionLayout>(std::make_shared<const InlineFlowLayout>(laid_out),
                                                m_content.text, bounds, cx.text_style().align, line_height);
    TextSelectionRun run { std::make_shared<const std::string>(m_content.text), layout, 0, bounds };

    // A pointer selection of the window, unless the view holds a selection of its own or keeps
    // the one it showed before its rows were laid out anew.
    bool local = state.all_selected() || state.multi_click() || state.multi_click_text();
    auto ends = inline_text::view_selection_ends(state, app);
    if (!local && !state.selection_frozen() && ends) {
        auto [anchor, head] = *ends;
        std::optional<ByteRange> range = selection_range_for_run(run, anchor, head);
        // An empty range clears what an earlier frame stored in the runs' states.
        store_selection(m_content.selections, range ? *range : ByteRange {});
    }

    TextViewSelectionFrame& frame = *adapter.frame();
    std::optional<ui::ContentMask> mask = cx.content_mask();
    ui::Pixels y = bounds.origin.y;
    for (const InlineFlowLayout::Row& row : laid_out.rows) {
        ui::Pixels shift = inline_flow::align_shift(cx.text_style().align, bounds.size.width, row.width);
        ui::Bounds<ui::Pixels> rect { { bounds.origin.x + shift, y }, { row.width, row.height } };
        y += row.height;
        if (mask) {
            rect = rect.intersect(mask->bounds);
        }
        if (rect.size.width.value > 0 && rect.size.height.value > 0) {
            frame.text_rects.push_back(rect);
        }
    }
    frame.hit_test_runs.push_back(run);
    std::vector<ByteRange> selected = inline_text::selected_ranges(m_content);
    if (!selected.empty()) {
        auto start = layout->position_for_index(selected.front().start);
        auto end = layout->position_for_index(selected.back().end);
        if (start && end) {
            frame.add_carets({ *start, { ui::Pixels(), line_height } },
                             { *end, { ui::Pixels(), line_height } });
        }
    }
}

} // namespace velloc
