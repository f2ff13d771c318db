#include "rope/forward_reader.h"

#include <algorithm>

#include "rope/rope.h"

namespace rope {

ForwardReader::ForwardReader(const Rope& rope) : m_root(rope.tree().root()), m_len(rope.len()) {}

std::string_view ForwardReader::Path::chunk_at(const Node* root, size_t len, size_t offset) {
    // Climb to the lowest node on the path that spans the offset.
    while (depth > 0 && (offset < levels[depth - 1].start || offset >= levels[depth - 1].end)) {
        --depth;
    }
    if (depth == 0) {
        levels[0] = { root, 0, len, 0, 0 };
        depth = 1;
    }
    Level* level = &levels[depth - 1];
    if (offset < level->child_start) {
        level->index = 0;
        level->child_start = level->start;
    }
    while (true) {
        // Only the byte lengths of the children are read, from the path's child on.
        const Node* node = level->node;
        uint32_t i = level->index;
        size_t at = level->child_start;
        size_t child_len = node->summaries[i].len;
        while (offset >= at + child_len) {
            at += child_len;
            ++i;
            child_len = node->summaries[i].len;
        }
        level->index = i;
        level->child_start = at;
        if (node->is_leaf()) {
            return { sum_tree::detail::as_leaf(node)->items[i].data(), child_len };
        }
        const Node* child = sum_tree::detail::as_internal(node)->children[i].get();
        level = &levels[depth++];
        *level = { child, at, at + child_len, 0, at };
        if (offset - at > child_len / 2) {
            // Nearer the end: count back from it, so a descent reads half a node on average.
            uint32_t last = static_cast<uint32_t>(child->count() - 1);
            size_t last_start = at + child_len - child->summaries[last].len;
            while (offset < last_start) {
                --last;
                last_start -= child->summaries[last].len;
            }
            level->index = last;
            level->child_start = last_start;
        }
    }
}

std::string_view ForwardReader::piece(size_t start, size_t end) {
    end = std::min(end, m_len);
    if (start >= end) {
        return {};
    }
    std::string_view chunk = m_path.chunk_at(m_root, m_len, start);
    size_t from = start - m_path.chunk_start();
    return chunk.substr(from, std::min(chunk.size() - from, end - start));
}

std::string_view ForwardReader::bytes(size_t start, size_t end) {
    end = std::min(end, m_len);
    std::string_view first = piece(start, end);
    if (start >= end || first.size() == end - start) {
        return first;
    }
    // The range runs on into the following chunks.
    m_joined.assign(first);
    while (m_joined.size() < end - start) {
        m_joined.append(piece(start + m_joined.size(), end));
    }
    return m_joined;
}

void ForwardReader::prefetch(size_t offset) {
    if (offset >= m_len) {
        return;
    }
    std::string_view chunk = m_ahead.chunk_at(m_root, m_len, offset);
    // Two cache lines: a read to a line's end usually runs into the second.
    size_t from = offset - m_ahead.chunk_start();
    __builtin_prefetch(chunk.data() + from);
    if (chunk.size() - from > 64) {
        __builtin_prefetch(chunk.data() + from + 64);
    }
}

} // namespace rope
