/*
 * Keeps remembered bracket pairs in step with edits by shifting or dropping their byte ranges, and
 * answers lookups by position or by whole pair.
 */
#include "velloc/input/auto_closed_pairs.h"

#include <algorithm>
#include <limits>

namespace velloc {

namespace {

// Shifts with saturation instead of wrapping: offset 3 moved by -5 gives 0.
size_t moved(size_t offset, int64_t delta) {
    if (delta < 0) {
        auto back = static_cast<size_t>(-delta);
        return offset > back ? offset - back : 0;
    }
    auto forward = static_cast<size_t>(delta);
    return offset > std::numeric_limits<size_t>::max() - forward ? std::numeric_limits<size_t>::max()
                                                                 : offset + forward;
}

} // namespace

const AutoClosedPairs& AutoClosedPairs::empty() {
    static const AutoClosedPairs none;
    return none;
}

void AutoClosedPairs::adjust(ByteRange range, int64_t delta) {
    size_t s = range.start;
    size_t e = range.end;
    std::vector<AutoClosedPair> kept;
    kept.reserve(m_pairs.size());
    for (AutoClosedPair pair : m_pairs) {
        // An edit ending at or before the opener shifts the whole pair. One between the two shifts
        // the closer alone: with opener 4..5 and closer 5..6, inserting one byte at 5 makes the
        // closer 6..7. An edit touching either bracket's bytes drops the pair, and one starting at
        // or after the closer's end leaves it as it is.
        if (e <= pair.opener.start) {
            pair.opener = { moved(pair.opener.start, delta), moved(pair.opener.end, delta) };
            pair.closer = { moved(pair.closer.start, delta), moved(pair.closer.end, delta) };
        } else if (pair.opener.end <= s && e <= pair.closer.start) {
            pair.closer = { moved(pair.closer.start, delta), moved(pair.closer.end, delta) };
        } else if (s < pair.closer.end) {
            continue;
        }
        kept.push_back(pair);
    }
    m_pairs = std::move(kept);
}

bool AutoClosedPairs::contains_closer(size_t position, int64_t shift, size_t length) const {
    return std::any_of(m_pairs.begin(), m_pairs.end(), [&](const AutoClosedPair& pair) {
        // The shift is applied to the remembered start: a closer at 6 with shift 2 matches
        // position 8.
        return moved(pair.closer.start, shift) == position && pair.closer.len() == length;
    });
}

bool AutoClosedPairs::contains(AutoClosedPair pair) const {
    return std::find(m_pairs.begin(), m_pairs.end(), pair) != m_pairs.end();
}

} // namespace velloc
