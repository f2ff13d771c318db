#include "rope/forward_reader.h"

#include <algorithm>

#include "rope/rope.h"

namespace rope {

ForwardReader::ForwardReader(const Rope& rope) : m_root(rope.tree().root()), m_len(rope.len()) {}

std::string_view ForwardReader::Path::chunk_at(const Node* root, size_t len, size_t offset) {
    const Node* leaf = walk(root, len, offset, true);
    const Level& level = levels[depth - 1];
    return { sum_tree::detail::as_leaf(leaf)->items[level.index].data(), leaf->summaries[level.index].len };
}

const ForwardReader::Node* ForwardReader::Path::leaf_at(const Node* root, size_t len, size_t offset) {
    return walk(root, len, offset, false);
}

const ForwardReader::Node* ForwardReader::Path::walk(const Node* root, size_t len, size_t offset,
                                                     bool into_leaf) {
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
            return node;
        }
        const Node* child = sum_tree::detail::as_internal(node)->children[i].get();
        // The parent's height tells a leaf child apart: the child itself may not be loaded yet.
        if (!into_leaf && node->height == 1) {
            return child;
        }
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
    // The leaf named `bytes_behind` prefetches ago has been asked for long enough to have
    // arrived: find the chunk in it and ask for the bytes a read at that offset starts on.
    size_t slot = m_prefetches % bytes_behind;
    if (m_prefetches >= bytes_behind) {
        size_t earlier = m_pending[slot];
        std::string_view chunk = m_bytes_ahead.chunk_at(m_root, m_len, earlier);
        const char* at = chunk.data() + (earlier - m_bytes_ahead.chunk_start());
        __builtin_prefetch(at);
        __builtin_prefetch(at + 63);
    }
    m_pending[slot] = offset;
    ++m_prefetches;
    const Node* leaf = m_leaves_ahead.leaf_at(m_root, m_len, offset);
    if (leaf == m_root) {
        return;
    }
    const Path::Level& parent = m_leaves_ahead.levels[m_leaves_ahead.depth - 1];
    // Only the lines the walk will read: the header, the item count, and the summaries it
    // scans from the nearer end of the leaf to where the offset falls if the leaf's chunks are
    // about equally long (as a loaded text's are), one more beyond, and that item. A whole leaf
    // per prefetch would fill the queue of misses.
    constexpr size_t fanout = sum_tree::max_children;
    size_t span = parent.node->summaries[parent.index].len;
    size_t guess = span == 0 ? 0 : std::min(fanout - 1, (offset - parent.child_start) * fanout / span);
    const char* base = reinterpret_cast<const char*>(leaf);
    const char* from = base;
    const char* to = reinterpret_cast<const char*>(&leaf->summaries[std::min(fanout - 1, guess + 1)]);
    if (guess >= fanout / 2) {
        from = reinterpret_cast<const char*>(&leaf->summaries[guess - 1]);
        to = reinterpret_cast<const char*>(&leaf->summaries) + sizeof(leaf->summaries) - 1;
        __builtin_prefetch(base);
    }
    for (const char* line = from; line < to + 64; line += 64) {
        __builtin_prefetch(line);
    }
    __builtin_prefetch(&sum_tree::detail::as_leaf(leaf)->items[guess]);
}

} // namespace rope
