#pragma once

// The auto-inserted pairs a code-editor field remembers: each an opener range and a closer range
// of bytes, in the order they were made. Every edit adjusts them; undo steps keep copies.

#include <cstdint>
#include <vector>

#include "velloc/input/rope_ext.h"

namespace velloc {

struct AutoClosedPair {
    ByteRange opener;
    ByteRange closer;
    bool operator==(const AutoClosedPair&) const = default;
};

class AutoClosedPairs {
public:
    AutoClosedPairs() = default;
    explicit AutoClosedPairs(std::vector<AutoClosedPair> pairs) : m_pairs(std::move(pairs)) {}
    // The list of every layout that remembers none.
    static const AutoClosedPairs& empty();

    const std::vector<AutoClosedPair>& pairs() const { return m_pairs; }
    void push(AutoClosedPair pair) { m_pairs.push_back(pair); }
    // An edit of `range` whose new text is `delta` bytes longer (or shorter) than the range.
    void adjust(ByteRange range, int64_t delta);
    // A remembered closer starting at `position + shift` and exactly `length` long.
    bool contains_closer(size_t position, int64_t shift, size_t length) const;
    bool contains(AutoClosedPair pair) const;

    bool operator==(const AutoClosedPairs&) const = default;

private:
    std::vector<AutoClosedPair> m_pairs;
};

} // namespace velloc
