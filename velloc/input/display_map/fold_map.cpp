/*
 * Holds the foldable and the folded line ranges, and translates between wrap rows and display rows
 * using sorted runs of hidden rows. Folding a line copies its candidate range and marks the runs
 * stale; they follow only when the display map rebuilds its projection. Lookups find the nearest
 * run by binary search and add or subtract the rows hidden above it.
 */
#include "velloc/input/display_map/fold_map.h"

#include "velloc/input/display_map/text_wrapper.h"

#include <algorithm>

namespace velloc {

void sort_fold_ranges(std::vector<FoldRange>& ranges) {
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const FoldRange& a, const FoldRange& b) { return a.start < b.start; });
    // One range per start line: the stable sort keeps input order among equals, so of 2 to 5
    // followed by 2 to 9 the first stays.
    ranges.erase(std::unique(ranges.begin(), ranges.end(),
                             [](const FoldRange& a, const FoldRange& b) { return a.start == b.start; }),
                 ranges.end());
}

size_t FoldMap::wrap_rows() const {
    return m_wrapper ? m_wrapper->wrap_row_count() : 0;
}

bool FoldMap::has_candidate_at(size_t line) const {
    return std::any_of(m_candidates.begin(), m_candidates.end(),
                       [&](const auto& c) { return c.start == line; });
}

bool FoldMap::is_folded_at(size_t line) const {
    return std::any_of(m_folded.begin(), m_folded.end(), [&](const auto& f) { return f.start == line; });
}

void FoldMap::set_folded(size_t line, bool folded) {
    if (!folded) {
        std::erase_if(m_folded, [&](const FoldRange& f) { return f.start == line; });
        m_stale = true;
        return;
    }
    auto candidate = std::find_if(m_candidates.begin(), m_candidates.end(),
                                  [&](const FoldRange& c) { return c.start == line; });
    // Only a candidate can be folded, and folding a line twice changes nothing.
    if (candidate == m_candidates.end() || is_folded_at(line)) {
        return;
    }
    m_folded.push_back(*candidate);
    std::stable_sort(m_folded.begin(), m_folded.end(),
                     [](const FoldRange& a, const FoldRange& b) { return a.start < b.start; });
    m_stale = true;
}

void FoldMap::merge_candidates_for_edit(size_t first, size_t last, std::vector<FoldRange> candidates) {
    // Candidates starting on lines `first` to `last`, both included, are replaced. New ones go in
    // at the end, so an older candidate outside that span wins over a new one with the same start.
    std::erase_if(m_candidates, [&](const FoldRange& c) { return c.start >= first && c.start <= last; });
    m_candidates.insert(m_candidates.end(), candidates.begin(), candidates.end());
    sort_fold_ranges(m_candidates);
}

const HiddenRows* FoldMap::entry_ending_after(size_t row) const {
    // Finds the first run ending below `row`: the row is either inside that run or in the visible
    // gap above it. Null means no run is left below.
    auto it = std::upper_bound(m_hidden.begin(), m_hidden.end(), row,
                               [](size_t r, const HiddenRows& h) { return r < h.end; });
    return it == m_hidden.end() ? nullptr : &*it;
}

bool FoldMap::is_shown(size_t row) const {
    if (row >= wrap_rows()) {
        return false;
    }
    if (m_folded.empty()) {
        return true;
    }
    const HiddenRows* entry = entry_ending_after(row);
    return !entry || row < entry->start;
}

size_t FoldMap::display_row(size_t row) const {
    if (m_folded.empty()) {
        return row;
    }
    const HiddenRows* entry = entry_ending_after(row);
    // Valid for shown rows. With runs 3 to 6 and 10 to 12, row 7 has 3 hidden rows above and
    // becomes 4; row 13 is past both and becomes 8.
    return row - (entry ? entry->hidden_before : m_total_hidden);
}

size_t FoldMap::wrap_row(size_t display) const {
    if (m_folded.empty()) {
        return display;
    }
    // The inverse of `display_row`. A run's start less its hidden count is the display row that
    // follows it, here 3 and 7, so display row 2 stays 2, 3 becomes 6 and 7 becomes 12.
    auto it = std::upper_bound(m_hidden.begin(), m_hidden.end(), display,
                               [](size_t d, const HiddenRows& h) { return d < h.start - h.hidden_before; });
    return display + (it == m_hidden.end() ? m_total_hidden : it->hidden_before);
}

size_t FoldMap::nearest_visible_display_row(size_t row) const {
    size_t rows = wrap_rows();
    if (m_folded.empty()) {
        return std::min(row, rows > 0 ? rows - 1 : 0);
    }
    if (row >= rows) {
        size_t shown = display_row_count();
        return shown > 0 ? shown - 1 : 0;
    }
    const HiddenRows* entry = entry_ending_after(row);
    if (!entry || row < entry->start) {
        return display_row(row);
    }
    // A hidden row answers with the last visible row above its run: wrap row 10 in the same
    // example gives 6, which is wrap row 9. A run at the very top gives 0.
    size_t above = entry->start - entry->hidden_before;
    return above > 0 ? above - 1 : 0;
}

} // namespace velloc
