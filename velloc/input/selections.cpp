/*
 * Keeps the list of cursors in which the front entry is the active one. Every operation here
 * preserves that place: merging sorts the list and then brings the active entry back by its id,
 * and reducing to one cursor keeps the front. Clamping cuts ranges to a length but does not merge
 * those that then coincide, which is left to merge_overlapping.
 */
#include "velloc/input/selections.h"

#include <algorithm>

#include "base/error.h"

namespace velloc {

const CursorSelection& Selections::active() const {
    if (m_list.empty()) {
        base::fatal("Selections always has at least one selection");
    }
    return m_list.front();
}

CursorSelection& Selections::active_mut() {
    if (m_list.empty()) {
        base::fatal("Selections always has at least one selection");
    }
    return m_list.front();
}

void Selections::merge_overlapping() {
    if (m_list.size() < 2) {
        return;
    }
    // Sorting loses the front position, so the active selection is followed by id from here on.
    uint64_t active_id = m_list.front().id;
    std::vector<CursorSelection> sorted = std::move(m_list);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.range.start < b.range.start; });
    std::vector<CursorSelection> merged;
    merged.reserve(sorted.size());
    for (auto& selection : sorted) {
        if (merged.empty() || selection.range.start > merged.back().range.end) {
            merged.push_back(std::move(selection));
            continue;
        }
        // Touching ranges and equal carets merge too.
        CursorSelection& last = merged.back();
        ByteRange before = last.range;
        // The maximum matters when one range lies inside another: 2 to 9 joined with 3 to 5 must
        // still end at 9.
        last.range.end = std::max(last.range.end, selection.range.end);
        // The joined selection takes over the active one's id and direction, so the search below
        // always finds it.
        if (selection.id == active_id) {
            last.id = active_id;
            last.reversed = selection.reversed;
        }
        // Joining different ranges may move the head, which makes the old goal column meaningless.
        // Identical ranges keep it.
        if (selection.range != before) {
            last.preferred_column.reset();
        }
    }
    // A swap, not a rotation: the former first takes the active cursor's old place.
    auto active =
        std::find_if(merged.begin(), merged.end(), [&](const auto& s) { return s.id == active_id; });
    if (active != merged.end() && active != merged.begin()) {
        std::iter_swap(merged.begin(), active);
    }
    m_list = std::move(merged);
}

void Selections::remove_all_but_active() {
    m_list.resize(1);
}

void Selections::replace_all(std::vector<CursorSelection> list) {
    if (!list.empty()) {
        m_list = std::move(list);
    }
}

void Selections::clamp_to(size_t len) {
    for (auto& selection : m_list) {
        // Both ends get the same limit, so start stays at or before end. With length 5, 3 to 9
        // becomes 3 to 5, and 7 to 9 becomes a caret at 5.
        selection.range.start = std::min(selection.range.start, len);
        selection.range.end = std::min(selection.range.end, len);
    }
}

} // namespace velloc
