#include "velloc/input/selections.h"

#include <algorithm>

namespace velloc {

void Selections::merge_overlapping() {
    if (m_list.size() < 2) {
        return;
    }
    uint64_t active_id = m_list.front().id;
    std::vector<CursorSelection> sorted = m_list;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.range.start < b.range.start; });
    std::vector<CursorSelection> merged;
    merged.reserve(sorted.size());
    for (auto& selection : sorted) {
        if (!merged.empty() && merged.back().range.end >= selection.range.start) {
            CursorSelection& last = merged.back();
            last.range.end = std::max(last.range.end, selection.range.end);
            last.preferred_x.reset();
            if (selection.id == active_id) {
                last.id = active_id;
            }
            continue;
        }
        merged.push_back(std::move(selection));
    }
    auto active =
        std::find_if(merged.begin(), merged.end(), [&](const auto& s) { return s.id == active_id; });
    if (active != merged.end() && active != merged.begin()) {
        std::rotate(merged.begin(), active, active + 1);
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
        selection.range.start = std::min(selection.range.start, len);
        selection.range.end = std::min(selection.range.end, len);
    }
}

} // namespace velloc
