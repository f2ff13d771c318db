/*
 * Carries a field's token spans through a text edit. Spans before the edit stay, spans after it
 * slide by the change in length, and spans it touches are taken out and reported to the caller.
 * The list stays sorted and disjoint, which the binary search for the span around an offset relies
 * on.
 */
#include "velloc/input/inline_tokens.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/error.h"

namespace velloc {

namespace {

// A sum that overflows or drops below zero goes to base::fatal, since cast to size_t it would
// become a huge offset.
size_t shift(size_t offset, int64_t delta, const char* what) {
    int64_t moved = 0;
    if (__builtin_add_overflow(static_cast<int64_t>(offset), delta, &moved) || moved < 0) {
        base::fatal(what);
    }
    return static_cast<size_t>(moved);
}

} // namespace

std::optional<TokenDelta> InlineTokenStore::replace(ByteRange range, size_t inserted_len,
                                                    std::vector<InlineTokenSpan> new_spans) {
    size_t start = range.start;
    size_t end = range.end;
    size_t old_len = end > start ? end - start : 0;
    // Replacing [4, 6) by 5 bytes gives a delta of 3, so a span at [8, 11) moves to [11, 14).
    int64_t delta = static_cast<int64_t>(inserted_len) - static_cast<int64_t>(old_len);

    TokenDelta result;
    std::vector<InlineTokenSpan> kept;
    kept.reserve(m_spans.size() + new_spans.size());
    for (auto& span : m_spans) {
        if (span.range.start >= end) {
            span.range = { shift(span.range.start, delta, "valid token start"),
                           shift(span.range.end, delta, "valid token end") };
            kept.push_back(std::move(span));
        } else if (span.range.end <= start) {
            kept.push_back(std::move(span));
        } else {
            result.removed.push_back({ span.token, { span.range.start - start, span.range.end - start } });
        }
    }
    for (const auto& span : new_spans) {
        kept.push_back({ span.token, { start + span.range.start, start + span.range.end } });
    }
    // New spans were appended behind the shifted ones, so start order has to be restored.
    if (!new_spans.empty() && kept.size() >= 2) {
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.range.start < b.range.start; });
    }
    m_spans = std::move(kept);
    result.inserted = std::move(new_spans);
    // No value means no token came or went, though spans may have moved.
    if (result.removed.empty() && result.inserted.empty()) {
        return std::nullopt;
    }
    return result;
}

const InlineTokenSpan* InlineTokenStore::span_strictly_containing(size_t offset) const {
    // Spans are disjoint and sorted, so the first whose end lies beyond the offset is the only
    // candidate.
    auto it =
        std::upper_bound(m_spans.begin(), m_spans.end(), offset,
                         [](size_t value, const InlineTokenSpan& span) { return value < span.range.end; });
    // For a span [3, 7), offsets 3 and 7 give null and 4 gives the span.
    if (it != m_spans.end() && it->range.start < offset && offset < it->range.end) {
        return &*it;
    }
    return nullptr;
}

} // namespace velloc
