#pragma once

// The soft-wrap layer of a text field: for every buffer line the byte ranges of its wrap rows
// (the visual rows a line breaks into at the wrap width), kept in a summary tree so that edits
// re-wrap only the lines they touch and offsets, wrap rows and buffer lines map to each other in
// logarithmic time. Inline tokens take part as unbreakable pieces of a given width.
//
// The wrapper keeps its own copy of the text as of the last `update`; line numbers always come
// from that copy. Without a wrap width every buffer line is one wrap row. Main thread only.
//
// An edit that touches many lines (a replace-all, a new value, a new width) wraps only the first
// of them; the rest count an estimate of their rows from their length until a query reaches them.
// Lines are wrapped in order from the top, so everything up to the last line asked about, and
// every row before it, is exact: only the total row count (and what lies below the lines asked
// about) may be an estimate, and it becomes exact as queries go further down.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rope/rope.h"
#include "rope/sum_tree/sum_tree.h"
#include "ui/text/font.h"
#include "velloc/input/line_range.h"
#include "velloc/input/rope_ext.h"

namespace ui {
class TextSystem;
class LineWrapper;
} // namespace ui

namespace velloc {

// The wrap rows of one line, relative to its start; one row is kept without an allocation.
class WrapRowList {
public:
    size_t size() const { return m_rest.size() + 1; }
    const ByteRange& operator[](size_t i) const { return i == 0 ? m_first : m_rest[i - 1]; }
    const ByteRange& back() const { return m_rest.empty() ? m_first : m_rest.back(); }
    void set_single(ByteRange row) {
        m_first = row;
        m_rest.clear();
    }
    void push_back(ByteRange row) { m_rest.push_back(row); }
    // Rows [first, last) of `other` moved by `delta` bytes, in one pass; `first` is at least 1.
    void append_shifted(const WrapRowList& other, size_t first, size_t last, std::int64_t delta) {
        size_t at = m_rest.size();
        m_rest.resize(at + (last - first));
        for (size_t i = first; i < last; ++i) {
            const ByteRange& row = other.m_rest[i - 1];
            m_rest[at++] = { static_cast<size_t>(static_cast<std::int64_t>(row.start) + delta),
                             static_cast<size_t>(static_cast<std::int64_t>(row.end) + delta) };
        }
    }
    void reserve(size_t rows) { m_rest.reserve(rows > 0 ? rows - 1 : 0); }

private:
    ByteRange m_first;
    std::vector<ByteRange> m_rest;
};

struct LineSummary {
    size_t buffer_rows { 0 };
    size_t wrap_rows { 0 };
    size_t len { 0 };
    size_t longest_row_len { 0 };
    size_t longest_row { 0 };
    // Lines whose rows are still an estimate.
    size_t estimated_lines { 0 };

    void add_summary(const LineSummary& other);
};

struct LineItem {
    size_t len { 0 };
    WrapRowList wrap_rows;
    // The hanging indent, in characters, of the line's continuation rows.
    uint32_t wrap_indent { 0 };
    // The rows counted for a line not wrapped yet (`wrap_rows` is then its one whole row); 0 once
    // wrapped.
    uint32_t estimated_rows { 0 };

    LineSummary summary() const {
        return { 1,   estimated_rows > 0 ? estimated_rows : wrap_rows.size(),
                 len, len,
                 0,   estimated_rows > 0 ? 1U : 0U };
    }
};

struct BufferRows {
    size_t value { 0 };
    void add_summary(const LineSummary& s) { value += s.buffer_rows; }
    auto operator<=>(const BufferRows&) const = default;
};

struct WrapRows {
    size_t value { 0 };
    void add_summary(const LineSummary& s) { value += s.wrap_rows; }
    auto operator<=>(const WrapRows&) const = default;
};

// Bytes of the lines before a position, line breaks excluded.
struct LineBytes {
    size_t value { 0 };
    void add_summary(const LineSummary& s) { value += s.len; }
    auto operator<=>(const LineBytes&) const = default;
};

struct DisplayPoint {
    size_t row { 0 };
    size_t local_row { 0 };
    size_t column { 0 };
    bool operator==(const DisplayPoint&) const = default;
};

// The width of one inline token at a byte range of the text.
struct InlineMetric {
    ByteRange range;
    float width { 0 };
    bool operator==(const InlineMetric&) const = default;
};
using InlineMetrics = std::shared_ptr<const std::vector<InlineMetric>>;

// A line's item together with where it sits in the text.
struct LineEntry {
    const LineItem* item { nullptr };
    size_t first_wrap_row { 0 };
    size_t start_offset { 0 };
};

class TextWrapper {
public:
    TextWrapper(ui::Font font, float font_size, std::optional<float> wrap_width);

    // Re-wraps the lines an edit touched: `text` is the text after replacing `range` (of the
    // text before) with `inserted_len` bytes.
    void update(const rope::Rope& text, ByteRange range, size_t inserted_len);
    // Each answers whether the setting changed (and so everything was re-wrapped).
    bool set_wrap_width(std::optional<float> width);
    bool set_wrapping_indent(bool on);
    bool set_font(ui::TextSystem& text_system, const ui::Font& font, float font_size);
    void set_inline_metrics(InlineMetrics metrics);
    // Moves the token widths through an edit; call before `update` for the same edit.
    void adjust_inline_metrics(ByteRange range, size_t inserted_len);

    // A soft-wrap boundary belongs to the end of the upper row with affinity true.
    DisplayPoint offset_to_display_point_with_affinity(size_t offset, bool affinity) const;
    size_t display_point_to_offset(DisplayPoint point) const;
    size_t wrap_row_to_buffer_line(size_t row) const;
    // End exclusive; empty (at the total row count) past the last line.
    LineRange buffer_line_to_wrap_row_range(size_t line) const;
    std::optional<LineEntry> line_entry(size_t line) const;

    const rope::Rope& text() const { return m_text; }
    // Counts with the estimates of lines not wrapped yet.
    LineSummary summary() const;
    size_t wrap_row_count() const { return summary().wrap_rows; }
    // min(wrap-row count, limit), exact: wraps lines until `limit` rows are known.
    size_t wrap_row_count_up_to(size_t limit) const;
    bool has_estimates() const { return m_estimated_from != no_line; }
    // Wraps the lines up to `line`, or up to the line holding wrap row `row` (all of them when it
    // lies past the end): afterwards rows up to there are exact. The coordinate queries do this
    // themselves; a caller comparing with the total row count asks first.
    void wrap_through_line(size_t line) const;
    void wrap_through_row(size_t row) const;
    // Whether `line` and every line above it are wrapped.
    bool is_wrapped_through(size_t line) const {
        return m_estimated_from == no_line || line < m_estimated_from;
    }
    // The first wrap row of `line` as counted now, estimates above it included; wraps nothing.
    size_t counted_first_row(size_t line) const;
    size_t line_count() const { return summary().buffer_rows; }
    std::optional<float> wrap_width() const { return m_wrap_width; }
    bool wrapping_indent() const { return m_wrapping_indent; }
    const ui::Font& font() const { return m_font; }
    float font_size() const { return m_font_size; }
    const InlineMetrics& inline_metrics() const { return m_inline_metrics; }
    bool initialized { false };

private:
    void rewrap_all();
    LineItem wrap_line(ui::LineWrapper* wrapper, std::string_view line, size_t line_start) const;
    // The items of `rows` lines of `text` from `first_row` on, wrapped when `wrapper` is given,
    // else one row each, counted as an estimate when `estimate` is set.
    void push_lines(sum_tree::SumTree<LineItem>::Builder& items, const rope::Rope& text, size_t first_row,
                    size_t rows, ui::LineWrapper* wrapper, bool estimate = false) const;
    uint32_t estimate_rows(size_t len) const;
    // `continues_indent`: `line` starts a continuation row of a line with this indentation.
    void wrap_pieces(ui::LineWrapper& wrapper, std::string_view line, size_t line_start, size_t base,
                     std::vector<size_t>& boundaries, uint32_t& indent,
                     std::optional<std::string_view> continues_indent = std::nullopt) const;
    // Re-wraps a long line after an edit inside it, from two rows above the edit until the new
    // rows meet the old ones again; false when the edit is not one this covers (the line is
    // then wrapped whole). The result equals wrapping the line whole.
    bool rewrap_within_line(const rope::Rope& text, size_t line, ByteRange range, size_t inserted_len,
                            ui::LineWrapper& wrapper);

    rope::Rope m_text;
    std::optional<float> m_wrap_width;
    ui::Font m_font;
    float m_font_size { 0 };
    ui::TextSystem* m_text_system { nullptr };
    InlineMetrics m_inline_metrics;
    bool m_wrapping_indent { true };
    // The line tree, built first when an edit left it pending.
    const sum_tree::SumTree<LineItem>& lines() const;

    // Pending only while there is no wrapping: every line is then one row, and the text's
    // summary answers the counts until a query needs the tree.
    mutable sum_tree::SumTree<LineItem> m_lines;
    mutable bool m_lines_pending { false };

    static constexpr size_t no_line = static_cast<size_t>(-1);
    // The first line that may still count estimated rows; every line above it is wrapped.
    mutable size_t m_estimated_from { no_line };
    // Bytes per full row of the lines wrapped so far: the estimate for the others.
    mutable float m_bytes_per_row { 0 };
    // Trees replaced by wrapping inside a query: a line item read before stays valid until the
    // next edit or setting.
    mutable std::vector<sum_tree::SumTree<LineItem>> m_retired;
};

} // namespace velloc
