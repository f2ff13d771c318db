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
    row.m_text = std::string(line.text());
    row.m_len = line.len();
    row.m_width = line.width().value;
    row.m_line = std::move(line);
    return row;
}

InputLine InputLine::mixed(std::string text, std::vector<InlineFragment> fragments, float width) {
    InputLine row;
    row.m_len = text.size();
    row.m_text = std::move(text);
    row.m_fragments = std::move(fragments);
    row.m_width = width;
    return row;
}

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
    if (x < 0 || x > m_width) {
        return std::nullopt;
    }
    return closest_index_for_x(x);
}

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
    float shift = 0;
    if (align_width && align != TextAlign::Left) {
        shift = align == TextAlign::Center ? (*align_width - m_width) * 0.5F : *align_width - m_width;
        shift = std::max(shift, 0.0F);
    }
    ui::LinePaintOptions options { ui::px(line_height), ui::TextAlign::Left, std::nullopt };
    for (const InlineFragment& fragment : m_fragments) {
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

LineLayout LineLayout::inline_lines(std::vector<InputLine> rows) && {
    m_rows = std::move(rows);
    m_len = 0;
    m_width = 0;
    for (const InputLine& row : m_rows) {
        m_len += row.len();
        m_width = std::max(m_width, row.width());
    }
    return std::move(*this);
}

LineLayout LineLayout::with_whitespaces(std::optional<WhitespaceIndicators> indicators) && {
    m_indicators = std::move(indicators);
    m_marks.clear();
    if (!m_indicators) {
        return std::move(*this);
    }
    float space_glyph = m_indicators->space.width().value;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const InputLine& row = m_rows[r];
        const std::string& text = row.text();
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ' ') {
                float x = (row.x_for_index(i) + row.x_for_index(i + 1)) * 0.5F - space_glyph * 0.5F;
                m_marks.push_back({ r, x, false });
            } else if (text[i] == '\t') {
                m_marks.push_back({ r, row.x_for_index(i), true });
            }
        }
    }
    return std::move(*this);
}

float LineLayout::alignment_offset(const LastLayout& frame) const {
    return frame.alignment_offset(m_width);
}

size_t LineLayout::row_start(size_t row) const {
    size_t start = 0;
    for (size_t i = 0; i < row && i < m_rows.size(); ++i) {
        start += m_rows[i].len();
    }
    return start;
}

std::optional<size_t> LineLayout::row_at_y(float y, float line_height) const {
    if (!(y >= 0) || line_height <= 0) {
        return std::nullopt;
    }
    auto row = static_cast<size_t>(std::floor(y / line_height));
    if (row >= m_rows.size()) {
        return std::nullopt;
    }
    return row;
}

std::optional<ui::Point<ui::Pixels>> LineLayout::position_for_index(size_t index, const LastLayout& frame,
                                                                    bool affinity) const {
    size_t start = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        size_t end = start + m_rows[i].len();
        bool last = i + 1 == m_rows.size();
        bool holds = m_rows[i].len() == 0 ? index == start
                     : affinity           ? start <= index && index <= end
                                          : (start <= index && index < end) || (last && index == end);
        if (holds) {
            float x = alignment_offset(frame) + m_rows[i].x_for_index(index - start) + row_indent(i);
            return ui::Point<ui::Pixels> { ui::px(x), ui::px(static_cast<float>(i) * frame.line_height) };
        }
        start = end;
    }
    return std::nullopt;
}

std::optional<size_t> LineLayout::index_for_position(ui::Point<ui::Pixels> point,
                                                     const LastLayout& frame) const {
    auto row = row_at_y(point.y.value, frame.line_height);
    if (!row) {
        return std::nullopt;
    }
    float x = point.x.value - alignment_offset(frame) - row_indent(*row);
    auto index = m_rows[*row].index_for_x(x);
    if (!index) {
        return std::nullopt;
    }
    return row_start(*row) + *index;
}

std::optional<ClosestIndex> LineLayout::closest_index_for_position(ui::Point<ui::Pixels> point,
                                                                   const LastLayout& frame) const {
    auto row = row_at_y(point.y.value, frame.line_height);
    if (!row) {
        return std::nullopt;
    }
    float x = point.x.value - alignment_offset(frame) - row_indent(*row);
    size_t local = m_rows[*row].closest_index_for_x(x);
    bool affinity = m_rows.size() > 1 && *row + 1 < m_rows.size() && local == m_rows[*row].len();
    return ClosestIndex { row_start(*row) + local, affinity };
}

size_t LineLayout::closest_index_for_x(float x, const LastLayout& frame) const {
    if (m_rows.empty()) {
        return 0;
    }
    float local_x = x - alignment_offset(frame);
    size_t start = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].width() + row_indent(i) >= local_x) {
            return start + m_rows[i].closest_index_for_x(local_x - row_indent(i));
        }
        start += m_rows[i].len();
    }
    return m_len;
}

size_t LineLayout::columns_past_line_end(ui::Point<ui::Pixels> point, const LastLayout& frame) const {
    auto row = row_at_y(point.y.value, frame.line_height);
    if (!row || *row + 1 != m_rows.size() || !(frame.space_width > 0)) {
        return 0;
    }
    float past = point.x.value - alignment_offset(frame) - row_indent(*row) - m_rows[*row].width();
    if (!(past > 0)) {
        return 0;
    }
    double columns = std::round(static_cast<double>(past) / frame.space_width);
    if (columns >= static_cast<double>(std::numeric_limits<size_t>::max())) {
        return std::numeric_limits<size_t>::max();
    }
    return static_cast<size_t>(columns);
}

ui::Size<ui::Pixels> LineLayout::size(float line_height) const {
    float width = m_rows.empty() ? m_width : 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        width = std::max(width, m_rows[i].width() + row_indent(i));
    }
    return { ui::px(width), ui::px(line_height * static_cast<float>(m_rows.size())) };
}

void LineLayout::paint(ui::Scene& scene, ui::Point<ui::Pixels> origin, float line_height,
                       std::optional<float> align_width, TextAlign align) const {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        ui::Point<ui::Pixels> at { origin.x + ui::px(row_indent(i)),
                                   origin.y + ui::px(static_cast<float>(i) * line_height) };
        m_rows[i].paint_pass(scene, at, line_height, align, align_width, false);
    }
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
