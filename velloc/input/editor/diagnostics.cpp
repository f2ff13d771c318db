/*
 * Stores diagnostics sorted by start and answers range queries with a cursor over their tree. The
 * text has to be given through reset before set_entries, which clamps to it; reset also empties
 * the set. Both entries_in and for_offset read through Range, which seeks once and then steps
 * forward.
 */
#include "velloc/input/editor/diagnostics.h"

#include <algorithm>

namespace velloc {

DiagnosticSet::Range::Range(const DiagnosticSet& set, size_t start, size_t end)
    : m_cursor(set.m_entries.cursor<MaxEnd>()), m_end(end) {
    // The first entry (in start order) whose end is at or after `start`.
    m_cursor.seek(MaxEnd { start }, sum_tree::Bias::Left);
}

const DiagnosticEntry* DiagnosticSet::Range::next() {
    // The constructor already stands on the first entry, so the first call must not advance.
    if (m_started) {
        m_cursor.next();
    }
    m_started = true;
    const DiagnosticEntry* entry = m_cursor.item();
    if (!entry || entry->range.start >= m_end) {
        return nullptr;
    }
    return entry;
}

void DiagnosticSet::reset(const rope::Rope& text) {
    m_text = text;
    clear();
}

void DiagnosticSet::clear() {
    m_entries = {};
}

void DiagnosticSet::set_entries(std::vector<DiagnosticEntry> entries) {
    size_t len = m_text.len();
    for (auto& entry : entries) {
        // The start is clamped first because it is the lower bound for the end: with 10 bytes of
        // text, 8 to 14 becomes 8 to 10, and 12 to 15 becomes 10 to 10.
        entry.range.start = std::min(entry.range.start, len);
        entry.range.end = std::clamp(entry.range.end, entry.range.start, len);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.range.start < b.range.start; });
    m_entries = sum_tree::SumTree<DiagnosticEntry>::from_items(std::move(entries));
}

std::vector<DiagnosticEntry> DiagnosticSet::entries_in(size_t start, size_t end) const {
    std::vector<DiagnosticEntry> out;
    auto sequence = range(start, end);
    while (const DiagnosticEntry* entry = sequence.next()) {
        out.push_back(*entry);
    }
    return out;
}

std::optional<DiagnosticEntry> DiagnosticSet::for_offset(size_t offset) const {
    auto sequence = range(offset, offset + 1);
    if (const DiagnosticEntry* entry = sequence.next()) {
        return *entry;
    }
    return std::nullopt;
}

} // namespace velloc
