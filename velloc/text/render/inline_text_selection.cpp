// The selections of an inline text's runs, drawn over its rows: from the first end to the row's
// right edge, the rows between whole, and the last row up to the other end.

#include "velloc/text/render/inline_text.h"

#include <algorithm>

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

} // namespace inline_text

namespace {

// Where byte `index` of the text is drawn: its row and x. An index at a hard line end belongs to
// the end of that line; one at a soft wrap, to the start of the next row.
std::optional<std::pair<size_t, ui::Pixels>> position_of(const InlineText::Layout& layout, size_t index) {
    for (size_t r = 0; r < layout.rows.size(); ++r) {
        const InlineText::Row& row = layout.rows[r];
        bool last = r + 1 == layout.rows.size();
        bool at_end = index == row.end && (last || layout.rows[r + 1].start > index);
        if (index < row.start || (index >= row.end && !at_end)) {
            continue;
        }
        if (at_end) {
            return std::pair { r, row.width };
        }
        for (const InlineText::Piece& piece : row.pieces) {
            if (!piece.line) {
                if (piece.start == index) {
                    return std::pair { r, piece.x };
                }
            } else if (index >= piece.start && index < piece.start + piece.line->len()) {
                return std::pair { r, piece.x + piece.line->x_for_index(index - piece.start) };
            }
        }
        return std::pair { r, row.width };
    }
    return std::nullopt;
}

} // namespace

void InlineText::paint_selection(const Layout& laid_out, ui::Bounds<ui::Pixels> bounds,
                                 ui::ElementContext& cx) {
    if (m_content.selections.empty()) {
        return;
    }
    std::vector<ui::Pixels> tops;
    ui::Pixels y = bounds.origin.y;
    for (const Row& row : laid_out.rows) {
        tops.push_back(y);
        y += row.height;
    }
    ui::TextAlign align = cx.text_style().align;
    auto row_x = [&](size_t r) {
        return bounds.origin.x + inline_text::align_shift(align, bounds.size.width, laid_out.rows[r].width);
    };
    auto quad = [&](size_t r, ui::Pixels x0, ui::Pixels x1) {
        if (x1 > x0) {
            cx.paint_quad(ui::fill({ { x0, tops[r] }, { x1 - x0, laid_out.rows[r].height } },
                                   m_content.selection_color));
        }
    };
    ui::Pixels right = bounds.origin.x + bounds.size.width;
    for (ByteRange range : inline_text::selected_ranges(m_content)) {
        auto p0 = position_of(laid_out, range.start);
        auto p1 = position_of(laid_out, range.end);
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

} // namespace velloc
