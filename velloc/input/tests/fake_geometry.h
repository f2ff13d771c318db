/*
 * Answers a field's layout questions by working the rows out again from its current text on each
 * call, so a test can change the public settings between calls and see the effect at once. One
 * function wraps a single line. The wrap-row and display-row queries join those rows for the whole
 * text and use absolute offsets, while the queries that take an index `i` first pick a line from
 * the laid-out list and mostly use offsets from that line's start. Both go through the same
 * wrapping code, so they agree on where rows break.
 */
#pragma once

// A deterministic stand-in for a field's layout: every character has a fixed advance (10 px;
// 20 px for wide CJK and emoji; 0 for combining marks, joiners, variation selectors and a
// carriage return; 40 px for a tab), lines wrap greedily at `wrap_width`, folds hide whole
// lines, and the "frame" lays out the lines from `first_laid_out` to `last_laid_out` once
// `painted` is set. Line height 20, no inset, left alignment.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "velloc/input/cursor_geometry.h"
#include "velloc/input/input_state.h"

namespace velloc::test {

class FakeGeometry final : public CursorGeometry {
public:
    // Left unset, nothing wraps and each line is exactly one row.
    std::optional<float> wrap_width;
    // The first and last line of a fold stay visible; only the lines strictly between them are
    // hidden, so a fold from 2 to 5 hides 3 and 4.
    std::vector<FoldedLines> folded;
    bool painted { true };
    // Both ends are inclusive line numbers. The default upper end is harmless because laid_out
    // also stops at the field's line count.
    size_t first_laid_out { 0 };
    size_t last_laid_out { std::numeric_limits<size_t>::max() };
    // Used as a divisor when a y position or scroll offset becomes a row, so it has to stay above
    // zero.
    float lh { 20 };
    float space_width { 10 };
    // Lay out only the lines the field's viewport shows at its scroll offset.
    bool follow_scroll { false };

    static float advance(char32_t c) {
        if (c == '\t') {
            return 40;
        }
        // This test has to come before the wide ranges: 0x1F3FB to 0x1F3FF also lies inside
        // 0x1F300 to 0x1FAFF and would otherwise count as 20 px.
        if (c == '\r' || (c >= 0x300 && c <= 0x36F) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
            (c >= 0x1F3FB && c <= 0x1F3FF)) {
            return 0;
        }
        bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x1F300 && c <= 0x1FAFF);
        return wide ? 20 : 10;
    }

    // One visual row, covering bytes from start up to but not including end. x restarts at 0 on
    // each row, and stops holds at least the entry for the row's left edge.
    struct Row {
        size_t line;
        size_t start; // absolute, in the laid-out text
        size_t end;
        size_t row_in_line;
        std::vector<std::pair<size_t, float>> stops; // (relative index, x) at every char boundary
    };

    // Laid-out text of a line: the mask glyph per character in a masked field.
    static std::string shown_line(const InputBaseState& field, size_t line) {
        std::string text =
            field.text().to_string({ field.text().line_start(line), field.text().line_end_offset(line) });
        if (!field.masked) {
            return text;
        }
        std::string out;
        // Steps by whole characters, so a three-byte character becomes one mask glyph, not three.
        // The glyph itself takes three bytes, which is where the factor in shown_line_start comes
        // from.
        for (size_t i = 0; i < text.size(); i += base::utf8::char_len(text[i])) {
            out += "\xE2\x80\xA2";
        }
        return out;
    }

    // The caller chooses the origin through `line_start`: all_rows passes the absolute start,
    // line_rows passes 0 to get offsets within the line. Neighbouring rows share their boundary:
    // at a wrap width of 25, "abc" gives rows 0 to 2 and 2 to 3, because the third character would
    // reach 30.
    std::vector<Row> rows_of_line(const InputBaseState& field, size_t line, size_t line_start) const {
        std::string text = shown_line(field, line);
        std::vector<Row> rows;
        Row row { line, line_start, line_start, 0, { { 0, 0 } } };
        float x = 0;
        size_t i = 0;
        while (i < text.size()) {
            size_t len = base::utf8::char_len(text[i]);
            float w = advance(base::utf8::decode(std::string_view(text).substr(i, len)));
            // Without the x > 0 test, a first character wider than the wrap width would leave an
            // empty row in front of it.
            if (wrap_width && x + w > *wrap_width && x > 0) {
                row.end = line_start + i;
                rows.push_back(row);
                // The finished row is already in the list, so its size is the number of the new
                // row within the line.
                row = Row { line, line_start + i, line_start + i, rows.size(), { { 0, 0 } } };
                x = 0;
            }
            x += w;
            i += len;
            row.stops.push_back({ line_start + i - row.start, x });
        }
        // The last row is added even when it is empty, so an empty line still has one row and
        // callers can use rows[0] and rows.back() unchecked.
        row.end = line_start + text.size();
        rows.push_back(row);
        return rows;
    }

    size_t shown_line_start(const InputBaseState& field, size_t line) const {
        if (!field.masked) {
            return field.text().line_start(line);
        }
        // Offsets in masked text count mask glyphs, so a line that starts at character 4 starts at
        // byte 12 whatever its real characters occupy.
        return field.text().offset_to_char_index(field.text().line_start(line)) * 3;
    }

    // The position in this list is the wrap row number used by the queries below. Rows of folded
    // lines are included; display rows are the same list with those skipped.
    std::vector<Row> all_rows(const InputBaseState& field) const {
        std::vector<Row> out;
        for (size_t line = 0; line < field.text().line_count(); ++line) {
            auto rows = rows_of_line(field, line, shown_line_start(field, line));
            out.insert(out.end(), rows.begin(), rows.end());
        }
        return out;
    }

    bool hidden(size_t line) const {
        return std::any_of(folded.begin(), folded.end(),
                           [&](auto f) { return f.first < line && line < f.last; });
    }

    // An offset on a wrap boundary belongs to two rows, and `upper_row` decides between them. With
    // rows 0 to 2 and 2 to 3, offset 2 gives row 0 column 2 when it is true and row 1 column 0
    // when it is false.
    WrapPoint offset_to_wrap_point(const InputBaseState& field, size_t offset,
                                   bool upper_row) const override {
        auto rows = all_rows(field);
        for (size_t r = 0; r < rows.size(); ++r) {
            // The end of a line's last row is not the start of another row of that line, so it is
            // accepted here whatever `upper_row` says.
            bool last_of_line = r + 1 == rows.size() || rows[r + 1].line != rows[r].line;
            bool holds = offset >= rows[r].start &&
                         (offset < rows[r].end || (offset == rows[r].end && (upper_row || last_of_line)));
            if (holds) {
                return { r, rows[r].row_in_line, offset - rows[r].start };
            }
        }
        // An offset that no row holds, such as one past the text, ends up at the end of the last
        // row.
        return { rows.size() - 1, rows.back().row_in_line, rows.back().end - rows.back().start };
    }
    // Row and column are both clamped, so an oversized column stops at its row's end and an
    // oversized row becomes the last one.
    size_t wrap_point_to_offset(const InputBaseState& field, size_t row, size_t column) const override {
        auto rows = all_rows(field);
        row = std::min(row, rows.size() - 1);
        return rows[row].start + std::min(column, rows[row].end - rows[row].start);
    }
    // A row inside a fold maps to the nearest shown row above it. With four one-row lines and a
    // fold from 0 to 3, wrap rows 1 and 2 give display row 0, and wrap row 3 gives 1.
    size_t wrap_row_to_display_row(const InputBaseState& field, size_t row) const override {
        auto rows = all_rows(field);
        size_t display = 0;
        size_t last_shown = 0;
        for (size_t r = 0; r < rows.size() && r <= row; ++r) {
            if (!hidden(rows[r].line)) {
                last_shown = display++;
            }
        }
        return last_shown;
    }
    // The reverse lookup finds shown rows only: in that same example display row 1 gives wrap row
    // 3. A number past the end gives the last wrap row.
    size_t display_row_to_wrap_row(const InputBaseState& field, size_t display_row) const override {
        auto rows = all_rows(field);
        size_t display = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            if (hidden(rows[r].line)) {
                continue;
            }
            if (display++ == display_row) {
                return r;
            }
        }
        return rows.size() - 1;
    }
    size_t display_row_count(const InputBaseState& field) const override {
        auto rows = all_rows(field);
        return static_cast<size_t>(
            std::count_if(rows.begin(), rows.end(), [&](auto& r) { return !hidden(r.line); }));
    }
    bool has_folds(const InputBaseState&) const override { return !folded.empty(); }
    bool is_line_hidden(const InputBaseState&, size_t line) const override { return hidden(line); }
    std::optional<FoldedLines> fold_around(const InputBaseState&, size_t line) const override {
        for (auto f : folded) {
            if (f.first < line && line <= f.last) {
                return f;
            }
        }
        return std::nullopt;
    }

    // Line numbers in the frame, in ascending order and without hidden lines. The index `i` in the
    // methods below is a position in this list, not a line number, and must be less than its size.
    std::vector<size_t> laid_out(const InputBaseState& field) const {
        std::vector<size_t> out;
        size_t first = first_laid_out;
        size_t last = last_laid_out;
        // Needs the field's bounds; until they are set the fixed range applies. The scroll offset
        // is negative when scrolled down, hence the sign change. Scrolled by 30 with height 50 and
        // line height 20, first is 1 and last is ceil(80 / 20) - 1 = 3.
        if (follow_scroll && field.input_bounds) {
            float top = -field.scroll_handle.offset().y.value;
            first = static_cast<size_t>(std::max(0.0F, top / lh));
            last = static_cast<size_t>(std::ceil((top + field.input_bounds->size.height.value) / lh)) - 1;
        }
        for (size_t line = first; line < field.text().line_count() && line <= last; ++line) {
            if (!hidden(line)) {
                out.push_back(line);
            }
        }
        return out;
    }
    bool has_frame(const InputBaseState&) const override { return painted; }
    float line_height(const InputBaseState&) const override { return lh; }
    // The y of the first laid-out line, found by counting the shown rows above it. A wrapped line
    // counts once per row and folded lines add nothing.
    float visible_top(const InputBaseState& field) const override {
        auto lines = laid_out(field);
        if (lines.empty()) {
            return 0;
        }
        auto rows = all_rows(field);
        size_t before = 0;
        for (const auto& r : rows) {
            if (r.line < lines.front() && !hidden(r.line)) {
                ++before;
            }
        }
        return static_cast<float>(before) * lh;
    }
    PointF text_inset(const InputBaseState&) const override { return {}; }
    LineAlignment alignment(const InputBaseState&) const override { return LineAlignment::Left; }
    size_t laid_out_count(const InputBaseState& field) const override { return laid_out(field).size(); }
    size_t laid_out_line(const InputBaseState& field, size_t i) const override { return laid_out(field)[i]; }
    size_t laid_out_start(const InputBaseState& field, size_t i) const override {
        return shown_line_start(field, laid_out(field)[i]);
    }
    size_t laid_out_len(const InputBaseState& field, size_t i) const override {
        return shown_line(field, laid_out(field)[i]).size();
    }
    size_t laid_out_rows(const InputBaseState& field, size_t i) const override {
        return line_rows(field, i).size();
    }
    std::vector<Row> line_rows(const InputBaseState& field, size_t i) const {
        return rows_of_line(field, laid_out(field)[i], 0);
    }
    // The index and the returned point are both relative to the line. An index past the line's end
    // matches no row and gives no position.
    std::optional<PointF> position_for_index(const InputBaseState& field, size_t i, size_t index,
                                             bool upper_row) const override {
        auto rows = line_rows(field, i);
        for (size_t r = 0; r < rows.size(); ++r) {
            bool last = r + 1 == rows.size();
            bool holds = index >= rows[r].start &&
                         (index < rows[r].end || (index == rows[r].end && (upper_row || last)));
            if (rows[r].start == rows[r].end) {
                holds = index == rows[r].start;
            }
            if (holds) {
                for (auto [at, x] : rows[r].stops) {
                    // Takes the first stop at or after the index, so an index inside a multi-byte
                    // character gives that character's right edge.
                    if (at >= index - rows[r].start) {
                        return PointF { x, static_cast<float>(r) * lh };
                    }
                }
            }
        }
        return std::nullopt;
    }
    static size_t closest(const Row& row, float x) {
        size_t best = 0;
        float best_d = std::numeric_limits<float>::max();
        for (auto [at, sx] : row.stops) {
            float d = std::abs(sx - x);
            // The strict comparison keeps the earlier stop on a tie: x = 15 between stops at 10
            // and 20 picks the one at 10, and a zero-width mark is never chosen over the stop just
            // before it.
            if (d < best_d) {
                best_d = d;
                best = at;
            }
        }
        return best;
    }
    std::optional<std::pair<size_t, bool>> closest_index_for_position(const InputBaseState& field, size_t i,
                                                                      PointF point) const override {
        auto rows = line_rows(field, i);
        // Has to precede the cast below, since converting a negative float to size_t is undefined.
        if (point.y < 0) {
            return std::nullopt;
        }
        auto r = static_cast<size_t>(point.y / lh);
        if (r >= rows.size()) {
            return std::nullopt;
        }
        size_t index = closest(rows[r], point.x);
        // True when the index is also the start of the next row, which tells the caller the hit
        // was on the upper one. With "abc" wrapped at 25, a click at x = 24 in the first row gives
        // index 2 and true.
        bool affinity = rows.size() > 1 && r + 1 < rows.size() && index == rows[r].end - rows[r].start;
        return std::pair { rows[r].start + index, affinity };
    }
    // Considers the line's first row only, whatever the wrapping.
    size_t closest_index_for_x(const InputBaseState& field, size_t i, float x) const override {
        auto rows = line_rows(field, i);
        return rows[0].start + closest(rows[0], x);
    }
    // Counts only beside the line's last row and to the right of its text. Past an end at 10, x =
    // 34 is 2.4 columns and gives 2, while x = 36 gives 3.
    uint32_t columns_past_line_end(const InputBaseState& field, size_t i, PointF point) const override {
        auto rows = line_rows(field, i);
        if (point.y < 0 || static_cast<size_t>(point.y / lh) + 1 != rows.size()) {
            return 0;
        }
        float end = rows.back().stops.back().second;
        if (point.x <= end) {
            return 0;
        }
        return static_cast<uint32_t>(std::round((point.x - end) / space_width));
    }
    std::vector<RectF> range_corners(const InputBaseState&, ByteRange) const override { return {}; }
};

} // namespace velloc::test
