/*
 * Looks shaped lines up in two sets, this frame's and the last one's, and moves a hit from the
 * older set into the current one. After a miss the caller can shape the line and insert it;
 * finish_frame then ages both sets. Searching hashes a borrowed key, so no text or runs are
 * copied.
 */
#include "ui/text/shaped_line_cache.h"

#include <algorithm>
#include <functional>

namespace ui {

size_t ShapedLineCache::Hash::operator()(const Key& key) const {
    size_t seed = std::hash<std::string_view> {}(key.text) ^ std::hash<float> {}(key.font_size);
    for (const auto& run : key.runs) {
        seed = seed * 31 + hash_value(run);
    }
    return seed;
}

size_t ShapedLineCache::Hash::operator()(const ShapedLine& line) const {
    return (*this)(key_of(line));
}

bool ShapedLineCache::Equal::operator()(const Key& a, const ShapedLine& b) const {
    auto runs = b.runs();
    return a.font_size == b.font_size().value && a.text == b.text() &&
           std::equal(a.runs.begin(), a.runs.end(), runs.begin(), runs.end());
}

bool ShapedLineCache::Equal::operator()(const ShapedLine& a, const ShapedLine& b) const {
    return (*this)(key_of(a), b);
}

std::optional<ShapedLine> ShapedLineCache::find(std::string_view text, Pixels font_size,
                                                std::span<const TextRun> runs) {
    Key key { text, font_size.value, runs };
    if (auto it = m_current.find(key); it != m_current.end()) {
        return *it;
    }
    if (auto it = m_previous.find(key); it != m_previous.end()) {
        auto node = m_previous.extract(it);
        // Copied out first: the insert below leaves the node handle empty, and value() needs a
        // non-empty one.
        ShapedLine line = node.value();
        m_current.insert(std::move(node));
        return line;
    }
    return std::nullopt;
}

void ShapedLineCache::insert(ShapedLine line) {
    m_current.insert(std::move(line));
}

void ShapedLineCache::finish_frame() {
    // Swapped and cleared rather than rebuilt, so the tables keep their buckets.
    std::swap(m_previous, m_current);
    // After the swap this holds the older lines that find did not move forward.
    m_current.clear();
}

} // namespace ui
