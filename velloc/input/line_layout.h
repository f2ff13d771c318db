#pragma once

// The shaped form of one buffer line of a text field: its wrap rows (`InputLine`s), the hanging
// indent of continuation rows and the marks of visible whitespace. It answers the geometry that
// carets, selections and hit testing need (index to point, point to index, columns past the end)
// and paints its text. Indices are bytes from the line's start; points are relative to the
// line's top-left corner. Built during prepaint, then shared read-only with the frame layout.
//
// A very long line is laid out in part: only some of its rows are shaped (those near the
// viewport and the caret), the others are only counted. Queries about an index or a row that
// was not shaped answer none; heights and `len` always cover the whole line.

#include <optional>
#include <string>
#include <vector>

#include "ui/geometry/geometry.h"
#include "ui/text/shaped_line.h"
#include "velloc/input/rope_ext.h"

namespace ui {
class Scene;
}

namespace velloc {

enum class TextAlign { Left, Center, Right };

struct LastLayout;

// A piece of a row that mixes text and inline tokens; a token piece has no shaped text.
struct InlineFragment {
    std::optional<ui::ShapedLine> line;
    ByteRange range;
    float x { 0 };
    float width { 0 };
};

// One wrap row: either one shaped line or a list of fragments.
class InputLine {
public:
    static InputLine plain(ui::ShapedLine line);
    static InputLine mixed(std::string text, std::vector<InlineFragment> fragments, float width);

    const std::string& text() const { return m_text; }
    size_t len() const { return m_len; }
    float width() const { return m_width; }
    bool is_mixed() const { return !m_line; }
    const std::vector<InlineFragment>& fragments() const { return m_fragments; }

    // The caret x before `index`; an index inside a token lands on the token's right edge.
    float x_for_index(size_t index) const;
    // None past the row's end (and left of it, for a mixed row).
    std::optional<size_t> index_for_x(float x) const;
    size_t closest_index_for_x(float x) const;

    // The background pass paints the runs' backgrounds, the text pass the glyphs.
    void paint_pass(ui::Scene& scene, ui::Point<ui::Pixels> origin, float line_height, TextAlign align,
                    std::optional<float> align_width, bool background) const;

private:
    std::optional<ui::ShapedLine> m_line;
    std::vector<InlineFragment> m_fragments;
    std::string m_text;
    size_t m_len { 0 };
    float m_width { 0 };
};

struct WhitespaceIndicators {
    ui::ShapedLine space;
    ui::ShapedLine tab;
};

struct WhitespaceMark {
    // The row within the line.
    size_t row { 0 };
    float x { 0 };
    bool is_tab { false };
};

// Where a point falls in a line: the closest index and whether it sits at the end of a row that
// continues below (the upper-row affinity of a soft-wrap boundary).
struct ClosestIndex {
    size_t index { 0 };
    bool affinity { false };
};

// One shaped row of a line laid out in part: its row number within the line and first byte.
struct PartialRow {
    size_t row { 0 };
    size_t start { 0 };
    InputLine line;
};

class LineLayout {
public:
    // Builders.
    LineLayout lines(std::vector<ui::ShapedLine> rows) &&;
    LineLayout inline_lines(std::vector<InputLine> rows) &&;
    // Some rows of a line of `row_count` rows and `len` bytes, ascending by row.
    LineLayout partial_lines(std::vector<PartialRow> rows, size_t row_count, size_t len) &&;
    LineLayout with_whitespaces(std::optional<WhitespaceIndicators> indicators) &&;

    // The shaped rows; the k-th is row `shaped_row(k)` of the line and starts at byte
    // `shaped_row_start(k)`.
    const std::vector<InputLine>& rows() const { return m_rows; }
    size_t shaped_row(size_t k) const { return m_numbers.empty() ? k : m_numbers[k]; }
    size_t shaped_row_start(size_t k) const { return m_starts[k]; }
    // Whether some rows were left unshaped.
    bool is_partial() const { return !m_numbers.empty(); }
    size_t len() const { return m_len; }
    // The widest shaped row.
    float width() const { return m_width; }
    size_t row_count() const { return m_row_count; }
    float wrap_indent_x { 0 };
    bool has_background { false };

    // Affinity true places a soft-wrap boundary at the end of the upper row.
    std::optional<ui::Point<ui::Pixels>> position_for_index(size_t index, const LastLayout& frame,
                                                            bool affinity) const;
    std::optional<size_t> index_for_position(ui::Point<ui::Pixels> point, const LastLayout& frame) const;
    // None on a row that was not shaped, unless `nearest_shaped`: the point then moves to the
    // nearest shaped row (the pointer beyond the laid-out part of a long line).
    std::optional<ClosestIndex> closest_index_for_position(ui::Point<ui::Pixels> point,
                                                           const LastLayout& frame,
                                                           bool nearest_shaped = false) const;
    size_t closest_index_for_x(float x, const LastLayout& frame) const;
    // Virtual columns right of the last row's end (box selections reach past short lines).
    size_t columns_past_line_end(ui::Point<ui::Pixels> point, const LastLayout& frame) const;
    ui::Size<ui::Pixels> size(float line_height) const;
    float row_indent(size_t row) const { return row == 0 ? 0 : wrap_indent_x; }

    // The text pass of every row and the whitespace marks.
    void paint(ui::Scene& scene, ui::Point<ui::Pixels> origin, float line_height,
               std::optional<float> align_width, TextAlign align) const;
    const std::vector<WhitespaceMark>& whitespace_marks() const { return m_marks; }

private:
    float alignment_offset(const LastLayout& frame) const;
    // The row under `y`; none above or below the line.
    std::optional<size_t> row_at_y(float y, float line_height) const;
    // The index into `rows()` of a row of the line; none when it was not shaped.
    std::optional<size_t> shaped_index(size_t row) const;

    std::vector<WhitespaceMark> m_marks;
    std::optional<WhitespaceIndicators> m_indicators;
    std::vector<InputLine> m_rows;
    // Row numbers of the shaped rows when partial, else empty (row k is rows()[k]).
    std::vector<size_t> m_numbers;
    std::vector<size_t> m_starts;
    size_t m_row_count { 0 };
    size_t m_len { 0 };
    float m_width { 0 };
};

} // namespace velloc
