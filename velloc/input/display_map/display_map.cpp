/*
 * Joins soft wrapping and folding into one mapping between buffer lines and display rows. An edit
 * first moves or drops folds using the old text, then re-wraps the changed lines, and last
 * rebuilds the runs of hidden wrap rows. Queries go from buffer line to wrap row through the
 * wrapper, then to display row through the fold map, and back in reverse. The fold map holds a
 * pointer to this object's wrapper, so every construction and assignment sets it anew.
 */
#include "velloc/input/display_map/display_map.h"

#include <algorithm>

namespace velloc {

DisplayMap::DisplayMap() : m_wrapper(ui::Font {}, 16, std::nullopt) {
    m_folds.m_wrapper = &m_wrapper;
}

DisplayMap::DisplayMap(const DisplayMap& other) : m_wrapper(other.m_wrapper), m_folds(other.m_folds) {
    // The copied fold map still points at the other object's wrapper, which may change or die
    // independently of this one.
    m_folds.m_wrapper = &m_wrapper;
}

DisplayMap::DisplayMap(DisplayMap&& other) noexcept
    : m_wrapper(std::move(other.m_wrapper)), m_folds(std::move(other.m_folds)) {
    m_folds.m_wrapper = &m_wrapper;
}

DisplayMap& DisplayMap::operator=(const DisplayMap& other) {
    m_wrapper = other.m_wrapper;
    m_folds = other.m_folds;
    m_folds.m_wrapper = &m_wrapper;
    return *this;
}

DisplayMap& DisplayMap::operator=(DisplayMap&& other) noexcept {
    m_wrapper = std::move(other.m_wrapper);
    m_folds = std::move(other.m_folds);
    m_folds.m_wrapper = &m_wrapper;
    return *this;
}

void DisplayMap::ensure_display_row(size_t display_row) const {
    // Fold lookups translate the display row first, because the wrapper counts rows before
    // folding.
    m_wrapper.wrap_through_row(m_folds.wrap_row(display_row));
}

void DisplayMap::on_text_changed(const rope::Rope& text, ByteRange range, size_t inserted_len) {
    m_wrapper.adjust_inline_metrics(range, inserted_len);
    m_wrapper.update(text, range, inserted_len);
    // Must follow the wrapper update, since the hidden runs are computed from the new wrap rows.
    rebuild_fold_projection();
}

void DisplayMap::adjust_folds_for_edit(const rope::Rope& before, ByteRange range, std::string_view inserted) {
    // Checked here as well to spare counting line breaks in the inserted text when there is
    // nothing to move.
    if (m_folds.m_folded.empty() && m_folds.m_candidates.empty()) {
        return;
    }
    adjust_folds_for_edit(before, range,
                          static_cast<size_t>(std::count(inserted.begin(), inserted.end(), '\n')));
}

void DisplayMap::adjust_folds_for_edit(const rope::Rope& before, ByteRange range,
                                       size_t inserted_line_breaks) {
    if (m_folds.m_folded.empty() && m_folds.m_candidates.empty()) {
        return;
    }
    // Offsets past the end are clamped to the old text's length before the lookup.
    size_t first = before.offset_to_point(std::min(range.start, before.len())).row;
    size_t last = before.offset_to_point(std::min(range.end, before.len())).row;
    auto removed = static_cast<int64_t>(last > first ? last - first : 0);
    auto added = static_cast<int64_t>(inserted_line_breaks);
    int64_t delta = added - removed;
    auto shift = [&](size_t value) {
        return static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(value) + delta, 0));
    };
    auto adjust = [&](std::vector<FoldRange>& ranges) {
        size_t before_count = ranges.size();
        std::erase_if(ranges, [&](const FoldRange& f) { return f.start <= last && f.end >= first; });
        bool changed = ranges.size() != before_count;
        if (delta != 0) {
            for (FoldRange& f : ranges) {
                if (f.start > last) {
                    f.start = shift(f.start);
                    f.end = shift(f.end);
                    changed = true;
                }
            }
        }
        return changed;
    };
    // Only active folds hide rows, so a change in the candidates alone leaves the projection
    // valid.
    if (adjust(m_folds.m_folded)) {
        m_folds.m_stale = true;
    }
    adjust(m_folds.m_candidates);
}

void DisplayMap::set_fold_candidates(std::vector<FoldRange> candidates) {
    sort_fold_ranges(candidates);
    m_folds.m_candidates = std::move(candidates);
    size_t before = m_folds.m_folded.size();
    // A fold whose start line is no longer a candidate opens. Only start lines are compared, so a
    // surviving fold keeps its own end line.
    std::erase_if(m_folds.m_folded, [&](const FoldRange& f) { return !m_folds.has_candidate_at(f.start); });
    if (m_folds.m_folded.size() != before) {
        m_folds.m_stale = true;
    }
    rebuild_fold_projection();
}

void DisplayMap::rebuild_fold_projection() {
    FoldMap& f = m_folds;
    if (f.m_folded.empty()) {
        f.m_projected_rows = m_wrapper.wrap_row_count();
        // The old hidden runs are left in place, as lookups skip them while nothing is folded.
        // Staying stale forces a full rebuild at the next fold.
        f.m_stale = true;
        return;
    }
    // Hidden rows are counted from the top: the lines through the last fold are wrapped first
    // (all of them for a fold to the end), so that later wrapping below leaves them in place.
    size_t last_fold_line = 0;
    for (const FoldRange& fold : f.m_folded) {
        last_fold_line = std::max(last_fold_line, fold.end);
    }
    m_wrapper.wrap_through_line(last_fold_line);
    size_t rows = m_wrapper.wrap_row_count();
    if (!f.m_stale && rows == f.m_projected_rows) {
        return;
    }
    f.m_projected_rows = rows;
    size_t line_count = m_wrapper.line_count();
    std::vector<LineRange> collected;
    for (const FoldRange& fold : f.m_folded) {
        if (fold.end < fold.start + 2) {
            continue;
        }
        size_t from = m_wrapper.buffer_line_to_wrap_row_range(fold.start + 1).start;
        // The end line stays visible, so hiding stops at its first wrap row. A fold reaching past
        // the last line hides everything to the end.
        size_t to = fold.end >= line_count ? rows : m_wrapper.buffer_line_to_wrap_row_range(fold.end).start;
        if (from < to) {
            collected.push_back({ from, to });
        }
    }
    std::stable_sort(collected.begin(), collected.end(),
                     [](const LineRange& a, const LineRange& b) { return a.start < b.start; });
    f.m_hidden.clear();
    f.m_total_hidden = 0;
    for (LineRange range : collected) {
        range.end = std::min(range.end, rows);
        if (range.is_empty()) {
            continue;
        }
        // Overlapping or touching runs merge, which leaves the list sorted with gaps between runs,
        // as the fold map's binary searches need. Only rows beyond the previous end add to the
        // total, so a nested fold adds none.
        if (!f.m_hidden.empty() && range.start <= f.m_hidden.back().end) {
            HiddenRows& previous = f.m_hidden.back();
            if (range.end > previous.end) {
                f.m_total_hidden += range.end - previous.end;
                previous.end = range.end;
            }
            continue;
        }
        // Each run stores the rows hidden above it, so the total grows afterwards. Runs 3 to 6 and
        // 10 to 12 store 0 and 3, and the total becomes 5.
        f.m_hidden.push_back({ range.start, range.end, f.m_total_hidden });
        f.m_total_hidden += range.size();
    }
    f.m_stale = false;
}

WrapPos DisplayMap::buffer_pos_to_wrap_pos(size_t line, size_t column) const {
    size_t count = m_wrapper.line_count();
    // Positions past the end clamp to the last line, and columns to the line's length.
    line = std::min(line, count > 0 ? count - 1 : 0);
    auto entry = m_wrapper.line_entry(line);
    column = entry ? std::min(column, entry->item->len) : 0;
    size_t start = entry ? entry->start_offset : 0;
    DisplayPoint point = m_wrapper.offset_to_display_point_with_affinity(start + column, false);
    return { point.row, point.column };
}

WrapPos DisplayMap::buffer_pos_to_display_pos(size_t line, size_t column) const {
    WrapPos wrap = buffer_pos_to_wrap_pos(line, column);
    if (!m_folds.is_shown(wrap.row)) {
        // A position inside a fold moves to a visible row, where its column has no meaning, so
        // column 0 is used.
        return { m_folds.nearest_visible_display_row(wrap.row), 0 };
    }
    return { m_folds.display_row(wrap.row), wrap.column };
}

size_t DisplayMap::display_row_to_buffer_line(size_t display_row) const {
    // Rows not wrapped yet are only estimated, so they are made exact before the comparison with
    // the row count. A row past the end answers with the line of wrap row 0.
    ensure_display_row(display_row);
    size_t row = 0;
    if (display_row < m_folds.display_row_count()) {
        row = m_folds.wrap_row(display_row);
    }
    return m_wrapper.wrap_row_to_buffer_line(row);
}

std::optional<LineRange> DisplayMap::buffer_line_to_display_row_range(size_t line) const {
    LineRange rows = m_wrapper.buffer_line_to_wrap_row_range(line);
    if (m_folds.folded().empty()) {
        rows.end = std::min(rows.end, m_folds.wrap_rows());
        return rows.is_empty() ? std::nullopt : std::optional(rows);
    }
    std::optional<size_t> first;
    std::optional<size_t> last;
    for (size_t r = rows.start; r < rows.end; ++r) {
        // Only shown rows may be converted to display rows, so the first and last are sought
        // before translating. With rows 3 to 6 hidden, a line on wrap rows 6 to 8 gets display
        // rows 3 to 5, end excluded.
        if (m_folds.is_shown(r)) {
            first = first.value_or(r);
            last = r;
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return LineRange { m_folds.display_row(*first), m_folds.display_row(*last) + 1 };
}

size_t DisplayMap::visible_wrap_row_count_for_line(size_t line) const {
    LineRange rows = m_wrapper.buffer_line_to_wrap_row_range(line);
    if (m_folds.folded().empty()) {
        size_t end = std::min(rows.end, m_folds.wrap_rows());
        // Guards the unsigned subtraction when the line starts past the last row.
        return end > rows.start ? end - rows.start : 0;
    }
    size_t count = 0;
    for (size_t r = rows.start; r < rows.end; ++r) {
        count += m_folds.is_shown(r) ? 1 : 0;
    }
    return count;
}

} // namespace velloc
