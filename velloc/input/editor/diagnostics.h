#pragma once

// The diagnostics of a code editor's text, each pinned to a byte range of the text as of the
// last reset, kept in a summary tree ordered by range start whose summaries carry the largest
// range end, so the first entry reaching a position is found without visiting earlier ones.

#include <optional>
#include <vector>

#include "rope/rope.h"
#include "rope/sum_tree/sum_tree.h"
#include "velloc/input/editor/lsp/types.h"
#include "velloc/input/rope_ext.h"

namespace velloc {

struct DiagnosticSummary {
    size_t count { 0 };
    size_t max_end { 0 };
    void add_summary(const DiagnosticSummary& other) {
        count += other.count;
        max_end = std::max(max_end, other.max_end);
    }
};

struct DiagnosticEntry {
    ByteRange range;
    lsp::Diagnostic diagnostic;
    DiagnosticSummary summary() const { return { 1, range.end }; }
    bool operator==(const DiagnosticEntry&) const = default;
};

class DiagnosticSet {
public:
    // The entries of the set that overlap a range, in start order.
    class Range {
    public:
        Range(const DiagnosticSet& set, size_t start, size_t end);
        // The next entry, or none once past the range.
        const DiagnosticEntry* next();

    private:
        struct MaxEnd {
            size_t value { 0 };
            void add_summary(const DiagnosticSummary& s) { value = std::max(value, s.max_end); }
            auto operator<=>(const MaxEnd&) const = default;
        };
        sum_tree::Cursor<DiagnosticEntry, MaxEnd> m_cursor;
        size_t m_end;
        bool m_started { false };
    };

    void reset(const rope::Rope& text);
    void clear();
    // Replaces the entries; they are sorted by start, and ranges are clamped to the text.
    void set_entries(std::vector<DiagnosticEntry> entries);
    Range range(size_t start, size_t end) const { return Range(*this, start, end); }
    std::vector<DiagnosticEntry> entries_in(size_t start, size_t end) const;
    std::optional<DiagnosticEntry> for_offset(size_t offset) const;
    const rope::Rope& text() const { return m_text; }
    bool is_empty() const { return m_entries.is_empty(); }

private:
    rope::Rope m_text;
    sum_tree::SumTree<DiagnosticEntry> m_entries;
};

} // namespace velloc
