/*
 * Converts between byte indices and points within one buffer line, and paints its rows. The
 * builders fill parallel arrays of rows and start bytes, plus row numbers when only part of the
 * line is shaped, and the queries walk or search these. A query goes from a point to a row of the
 * line, then to a shaped row, then to a local x, where the row itself finds the byte. The
 * alignment offset and the row indent are added on the way to a point and subtracted on the way
 * back, so both directions must change together. Whitespace marks are computed from the rows, so
 * they have to be requested after the rows are set.
 */
#include "velloc/input/line_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velloc/input/frame_layout.h"

namespace velloc {

namespace {

ui::TextAlign to_ui(TextAlign align) {
    switch (align) {
    case TextAlign::Center:
        return ui::TextAlign::Center;
    case TextAlign::Right:
        return ui::TextAlign::Right;
    case TextAlign::Left:
        break;
    }
    return ui::TextAlign::Left;
}

// The nearer edge of a token: exactly half-way goes to the end.
size_t token_edge(const InlineFragment& fragment, float x) {
    return x - fragment.x < fragment.width * 0.5F ? fragment.range.start : fragment.range.end;
}

} // namespace

// --- InputLine ---

InputLine InputLine::plain(ui::ShapedLine line) {
    InputLine row;
    // Text, length and width are read before the shaped line is moved into the row.
    row.m_text = std::string(line.text());
    row.m_len = line.len();
    row.m_width = line.width().value;
    row.m_line = std::move(line);
    return row;
}

InputLine InputLine::mixed(std::string text, std::vector<InlineFragment> fragments, float width) {
    InputLine row;
    // The length has to be taken before the text is moved away.
    row.m_len = text.size();
    row.m_text = std::move(text);
    row.m_fragments = std::move(fragments);
    row.m_width = width;
    return row;
}

// Uses the first fragment that ends after the index, so a boundary index belongs to the fragment
// that begins there. For text 0..3 followed by a token 3..8 at x 30 with width 20, index 3 gives
// 30 and index 5 gives 50. An index at or past the last end gives the row's width.
float InputLine::x_for_index(size_t index) const {
    if (m_line) {
        return m_line->x_for_index(index).value;
    }
    for (const InlineFragment& fragment : m_fragments) {
        if (fragment.range.end <= index) {
            continue;
        }
        if (fragment.line) {
            size_t local = index > fragment.range.start ? index - fragment.range.start : 0;
            return fragment.x + fragment.line->x_for_index(local).value;
        }
        return index <= fragment.range.start ? fragment.x : fragment.x + fragment.width;
    }
    return m_width;
}

std::optional<size_t> InputLine::index_for_x(float x) const {
    if (m_line) {
        return m_line->index_for_x(ui::px(x));
    }
    // A mixed row has no single shaped line to reject outside points, so the bounds are tested
    // here; both edges count as inside.
    if (x < 0 || x > m_width) {
        return std::nullopt;
    }
    return closest_index_for_x(x);
}

// Relies on fragments being ordered from left to right: the first one whose right edge reaches x
// decides, so an x on a shared edge goes to the left fragment. The fragment's own index is
// relative and needs its start added. Beyond the last fragment the result is the row's length.
size_t InputLine::closest_index_for_x(float x) const {
    if (m_line) {
        return m_line->closest_index_for_x(ui::px(x));
    }
    for (const InlineFragment& fragment : m_fragments) {
        if (fragment.x + fragment.width < x) {
            continue;
        }
        if (fragment.line) {
            return fragment.range.start + fragment.line->closest_index_for_x(ui::px(x - fragment.x));
        }
        return token_edge(fragment, x);
    }
    return m_len;
}

void InputLine::paint_pass(ui::Scene& scene, ui::Point<ui::Pixels> origin, float line_height, TextAlign align,
                           std::optional<float> align_width, bool background) const {
    if (m_line) {
        ui::LinePaintOptions options { ui::px(line_height), to_ui(align), std::nullopt };
        if (align_width) {
            options.align_width = ui::px(*align_width);
        }
        if (background) {
            m_line->paint_background(scene, origin, options);
        } else {
            m_line->paint(scene, origin, options);
        }
        return;
    }
    // A mixed row has to be aligned as a whole, so the shift is worked out once and its fragments
    // are then painted left-aligned. With an align width of 200 and a row of 140, centering shifts
    // by 30 and right alignment by 60.
    float shift = 0;
    if (align_width && align != TextAlign::Left) {
        shift = align == TextAlign::Center ? (*align_width - m_width) * 0.5F : *align_width - m_width;
        // A row wider than the align width would get a negative shift and start left of the
        // origin.
        shift = std::max(shift, 0.0F);
    }
    ui::LinePaintOptions options { ui::px(line_height), ui::TextAlign::Left, std::nullopt };
    for (const InlineFragment& fragment : m_fragments) {
        // Token fragments carry no shaped text, so this pass leaves their space empty.
        if (!fragment.line) {
            continue;
        }
        ui::Point<ui::Pixels> at { origin.x + ui::px(shift + fragment.x), origin.y };
        if (background) {
            fragment.line->paint_background(scene, at, options);
        } else {
            fragment.line->paint(scene, at, options);
        }
    }
}

// --- LineLayout ---

LineLayout LineLayout::lines(std::vector<ui::ShapedLine> rows) && {
    std::vector<InputLine> built;
    built.reserve(rows.size());
    for (auto& row : rows) {
        built.push_back(InputLine::plain(std::move(row)));
    }
    return std::move(*this).inline_lines(std::move(built));
}

// Derives each start from the lengths before it: rows of 5, 3 and 4 bytes start at 0, 5 and 8, and
// the line is 12 long. Clearing the row numbers marks the layout as complete, so position and row
// number are the same.
LineLayout LineLayout::inline_lines(std::vector<InputLine> rows) && {
    m_rows = std::move(rows);
    m_numbers.clear();
    m_starts.clear();
    m_starts.reserve(m_rows.size());
    m_row_count = m_rows.size();
    m_len = 0;
    m_width = 0;
    for (const InputLine& row : m_rows) {
        m_starts.push_back(m_len);
        m_len += row.len();
        m_width = std::max(m_width, row.width());
    }
    return std::move(*this);
}

LineLayout LineLayout::partial_lines(std::vector<PartialRow> rows, size_t row_count, size_t len) && {
    // When every row is present the line is stored as a complete one, and the starts and length
    // are recomputed from the rows instead of taken from the arguments.
    if (rows.size() == row_count) {
        std::vector<InputLine> all;
        all.reserve(rows.size());
        for (PartialRow& row : rows) {
            all.push_back(std::move(row.line));
        }
        return std::move(*this).inline_lines(std::move(all));
    }
    m_rows.clear();
    m_numbers.clear();
    m_starts.clear();
    m_width = 0;
    for (PartialRow& row : rows) {
        // Row numbers must arrive in ascending order, because shaped_index and the nearest-row
        // search use binary search on them.
        m_numbers.push_back(row.row);
        m_starts.push_back(row.start);
        // The width is read before the row is moved on the next step.
        m_width = std::max(m_width, row.line.width());
        m_rows.push_back(std::move(row.line));
    }
    m_row_count = row_count;
    m_len = len;
    return std::move(*this);
}

LineLayout LineLayout::with_whitespaces(std::optional<WhitespaceIndicators> indicators) && {
    m_indicators = std::move(indicators);
    m_marks.clear();
    if (!m_indicators) {
        return std::move(*this);
    }
    float space_glyph = m_indicators->space.width().value;
    for (size_t k = 0; k < m_rows.size(); ++k) {
        const InputLine& row = m_rows[k];
        const std::string& text = row.text();
        // Scanning bytes is enough, as UTF-8 never uses the space or tab byte inside a longer
        // character.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ' ') {
                // Centers the glyph in the space's advance: a space from 10 to 18 with a glyph 4
                // wide puts the mark at 12. A tab's mark starts at its left edge instead. Neither
                // includes the row indent, which paint adds.
                float x = (row.x_for_index(i) + row.x_for_index(i + 1)) * 0.5F - space_glyph * 0.5F;
                m_marks.push_back({ shaped_row(k), x, false });
            } else if (text[i] == '\t') {
                m_marks.push_back({ shaped_row(k), row.x_for_index(i), true });
            }
        }
    }
    return std::move(*this);
}

float LineLayout::alignment_offset(const LastLayout& frame) const {
    // Uses the widest shaped row, so all rows of the line share one offset.
    return frame.alignment_offset(m_width);
}

std::optional<size_t> LineLayout::shaped_index(size_t row) const {
    if (m_numbers.empty()) {
        return row < m_rows.size() ? std::optional<size_t>(row) : std::nullopt;
    }
    auto it = std::lower_bound(m_numbers.begin(), m_numbers.end(), row);
    if (it == m_numbers.end() || *it != row) {
        return std::nullopt;
    }
    return static_cast<size_t>(it - m_numbers.begin());
}

std::optional<size_t> LineLayout::row_at_y(float y, float line_height) const {
    // The negated comparison also rejects a y that is not a number.
    if (!(y >= 0) || line_height <= 0) {
        return std::nullopt;
    }
    auto row = static_cast<size_t>(std::floor(y / line_height));
    if (row >= m_row_count) {
        return std::nullopt;
    }
    return row;
}

// Finds the row holding the index, with affinity deciding at a soft wrap. For rows 0..5 and 5..8,
// index 5 is the end of the first row with affinity and the start of the second without it. Only
// the line's true last row includes its end without affinity. An index in a part that was not
// shaped gives none.
std::optional<ui::Point<ui::Pixels>> LineLayout::position_for_index(size_t index, const LastLayout& frame,
                                                                    bool affinity) const {
    for (size_t k = 0; k < m_rows.size(); ++k) {
        size_t start = m_starts[k];
        size_t end = start + m_rows[k].len();
        size_t row = shaped_row(k);
        bool last = row + 1 == m_row_count;
        bool holds = m_rows[k].len() == 0 ? index == start
                     : affinity           ? start <= index && index <= end
                                          : (start <= index && index < end) || (last && index == end);
        if (holds) {
            float x = alignment_offset(frame) + m_rows[k].x_for_index(index - start) + row_indent(row);
            return ui::Point<ui::Pixels> { ui::px(x), ui::px(static_cast<float>(row) * frame.line_height) };
        }
        // Starts ascend, so no later row can hold the index.
        if (start > index) {
            break;
        }
    }
    return std::nullopt;
}

std::optional<size_t> LineLayout::index_for_position(ui::Point<ui::Pixels> point,
                                                     const LastLayout& frame) const {
    auto row = row_at_y(point.y.value, frame.line_height);
    if (!row) {
        return std::nullopt;
    }
    auto k = shaped_index(*row);
    if (!k) {
        return std::nullopt;
    }
    float x = point.x.value - alignment_offset(frame) - row_indent(*row);
    auto index = m_rows[*k].index_for_x(x);
    if (!index) {
        return std::nullopt;
    }
    return m_starts[*k] + *index;
}

std::optional<ClosestIndex> LineLayout::closest_index_for_position(ui::Point<ui::Pixels> point,
                                                                   const LastLayout& frame,
                                                                   bool nearest_shaped) const {
    auto row = row_at_y(point.y.value, frame.line_height);
    if (!row || m_rows.empty()) {
        return std::nullopt;
    }
    auto k = shaped_index(*row);
    // Picks the nearer of the shaped rows around the requested one, and the upper one on a tie.
    // With rows 2, 3 and 9 shaped, row 6 is 3 away from both 3 and 9 and moves to 3. Before the
    // first or after the last shaped row, the only neighbor is taken.
    if (!k && nearest_shaped) {
        auto it = std::lower_bound(m_numbers.begin(), m_numbers.end(), *row);
        size_t after = static_cast<size_t>(it - m_numbers.begin());
        if (after == m_numbers.size() ||
            (after > 0 && *row - m_numbers[after - 1] <= m_numbers[after] - *row)) {
            k = after - 1;
        } else {
            k = after;
        }
        // The indent and the affinity below must be those of the row actually used.
        row = m_numbers[*k];
    }
    if (!k) {
        return std::nullopt;
    }
    float x = point.x.value - alignment_offset(frame) - row_indent(*row);
    size_t local = m_rows[*k].closest_index_for_x(x);
    bool affinity = m_row_count > 1 && *row + 1 < m_row_count && local == m_rows[*k].len();
    return ClosestIndex { m_starts[*k] + local, affinity };
}

// Ignores y: the first shaped row whose indented width reaches x answers. With widths 100 and 160
// and no indents or offset, x 150 lands in the second row. Past them all, the result is the end of
// the last shaped row, or of the line when it is complete.
size_t LineLayout::closest_index_for_x(float x, const LastLayout& frame) const {
    if (m_rows.empty()) {
        return 0;
    }
    float local_x = x - alignment_offset(frame);
    for (size_t k = 0; k < m_rows.size(); ++k) {
        float indent = row_indent(shaped_row(k));
        if (m_rows[k].width() + indent >= local_x) {
            return m_starts[k] + m_rows[k].closest_index_for_x(local_x - indent);
        }
    }
    return is_partial() ? m_starts.back() + m_rows.back().len() : m_len;
}

size_t LineLayout::columns_past_line_end(ui::Point<ui::Pixels> point, const LastLayout& frame) const {
    auto row = row_at_y(point.y.value, frame.line_height);
    // Only the line's last row has free columns after it; a wrapped row's end continues below.
    if (!row || *row + 1 != m_row_count || !(frame.space_width > 0)) {
        return 0;
    }
    auto k = shaped_index(*row);
    if (!k) {
        return 0;
    }
    float past = point.x.value - alignment_offset(frame) - row_indent(*row) - m_rows[*k].width();
    if (!(past > 0)) {
        return 0;
    }
    // Rounds to the nearest column: 25 past the end with a space width of 10 is 2.5 and gives 3.
    double columns = std::round(static_cast<double>(past) / frame.space_width);
    // Converting a double too large for size_t is undefined, so the count saturates first.
    if (columns >= static_cast<double>(std::numeric_limits<size_t>::max())) {
        return std::numeric_limits<size_t>::max();
    }
    return static_cast<size_t>(columns);
}

ui::Size<ui::Pixels> LineLayout::size(float line_height) const {
    // The stored width leaves out indents, so it serves only when there are no rows. Otherwise
    // widths of 100 and 90 with a continuation indent of 16 give 106. The height counts unshaped
    // rows too.
    float width = m_rows.empty() ? m_width : 0;
    for (size_t k = 0; k < m_rows.size(); ++k) {
        width = std::max(width, m_rows[k].width() + row_indent(shaped_row(k)));
    }
    return { ui::px(width), ui::px(line_height * static_cast<float>(m_row_count)) };
}

void LineLayout::paint(ui::Scene& scene, ui::Point<ui::Pixels> origin, float line_height,
                       std::optional<float> align_width, TextAlign align) const {
    for (size_t k = 0; k < m_rows.size(); ++k) {
        size_t row = shaped_row(k);
        // Placing rows by their number within the line, not their position in the array, leaves
        // the gaps of unshaped rows open.
        ui::Point<ui::Pixels> at { origin.x + ui::px(row_indent(row)),
                                   origin.y + ui::px(static_cast<float>(row) * line_height) };
        m_rows[k].paint_pass(scene, at, line_height, align, align_width, false);
    }
    // Marks come after all rows so that they lie on top of the text.
    if (!m_indicators) {
        return;
    }
    ui::LinePaintOptions options { ui::px(line_height), to_ui(align), std::nullopt };
    if (align_width) {
        options.align_width = ui::px(*align_width);
    }
    for (const WhitespaceMark& mark : m_marks) {
        const ui::ShapedLine& glyph = mark.is_tab ? m_indicators->tab : m_indicators->space;
        ui::Point<ui::Pixels> at { origin.x + ui::px(mark.x + row_indent(mark.row)),
                                   origin.y + ui::px(static_cast<float>(mark.row) * line_height) };
        glyph.paint(scene, at, options);
    }
}

} // namespace velloc
