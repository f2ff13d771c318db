#pragma once

// The folds of a text field: the foldable regions its highlighter offers (candidates), the
// regions folded now, and their projection onto wrap rows: the hidden row ranges, sorted, with
// the count of rows hidden before each, so that a wrap row maps to its display row by binary
// search. Folding a region hides the lines strictly between its header and closing lines.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velloc {

class TextWrapper;

struct FoldRange {
    size_t start { 0 };
    size_t end { 0 };
    bool operator==(const FoldRange&) const = default;
};

struct HiddenRows {
    size_t start { 0 };
    size_t end { 0 };
    size_t hidden_before { 0 };
};

class FoldMap {
public:
    // Folds (or unfolds) the region that starts at `line`; the caller rebuilds the projection.
    void set_folded(size_t line, bool folded);
    void merge_candidates_for_edit(size_t first, size_t last, std::vector<FoldRange> candidates);
    // The display row of the nearest shown row at or above wrap row `row`.
    size_t nearest_visible_display_row(size_t row) const;

    const std::vector<FoldRange>& candidates() const { return m_candidates; }
    const std::vector<FoldRange>& folded() const { return m_folded; }
    bool has_candidate_at(size_t line) const;
    bool is_folded_at(size_t line) const;
    const std::vector<HiddenRows>& hidden() const { return m_hidden; }
    size_t total_hidden() const { return m_total_hidden; }
    // The wrapper's row count, read live: it grows or shrinks as estimated lines get wrapped.
    size_t wrap_rows() const;
    size_t display_row_count() const {
        size_t rows = wrap_rows();
        return m_folded.empty() ? rows : rows - std::min(m_total_hidden, rows);
    }
    // Whether wrap row `row` is shown (and below the row count).
    bool is_shown(size_t row) const;
    // The display row of a wrap row that is shown.
    size_t display_row(size_t row) const;
    // The wrap row of a display row below the display-row count.
    size_t wrap_row(size_t display_row) const;

private:
    friend class DisplayMap;
    const HiddenRows* entry_ending_after(size_t row) const;

    std::vector<FoldRange> m_candidates;
    std::vector<FoldRange> m_folded;
    std::vector<HiddenRows> m_hidden;
    size_t m_total_hidden { 0 };
    // The row count the hidden rows were projected for.
    size_t m_projected_rows { 0 };
    bool m_stale { true };
    // Set by the display map that owns both.
    const TextWrapper* m_wrapper { nullptr };
};

// Sorts by start (stable) and keeps the first of equal starts.
void sort_fold_ranges(std::vector<FoldRange>& ranges);

} // namespace velloc
