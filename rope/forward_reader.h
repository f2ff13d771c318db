#pragma once

// ForwardReader: short reads of a rope at offsets that mostly ascend, such as the heads of a
// field's cursors taken in order. A read climbs from the previous read's leaf only as far as
// the node that spans its offset and descends from there, so a pass over sorted offsets costs
// a step per offset, not per chunk of text between them. A read before the previous one works
// too: it climbs further. Callers that know the offsets to come name them `read_ahead` reads
// early through `prefetch`, which starts loading the leaf that will hold the offset. It walks
// only the internal nodes, which many reads share: a prefetch that read the leaf itself (to
// reach the bytes) would wait on the very miss it is meant to hide. Half as many prefetches
// later that leaf has arrived, and the reader asks for the bytes at the offset in its chunk.
// The reader points into the rope's tree: the rope must outlive it and stay unchanged meanwhile.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rope/chunk.h"
#include "rope/sum_tree/sum_tree.h"

namespace rope {

class Rope;

class ForwardReader {
public:
    // How many reads ahead a caller names an offset to `prefetch`.
    static constexpr size_t read_ahead = 16;

    explicit ForwardReader(const Rope& rope);

    // The bytes of [start, end), clamped to the text; the range may cut characters at either end.
    // The view lasts until the next read.
    std::string_view bytes(size_t start, size_t end);
    // The bytes from `start` up to `end` or the end of the chunk holding `start`, whichever
    // comes first: a scan that may stop early reads on piece by piece and never copies.
    std::string_view piece(size_t start, size_t end);
    // Starts loading what a read at `offset` will touch; changes no read's result.
    void prefetch(size_t offset);

private:
    using Node = sum_tree::detail::Node<Chunk>;

    // A path from the root to a chunk. Each level holds a node, the bytes it spans, and the
    // child (in the leaf, the chunk) the path goes on through with that child's start.
    struct Path {
        // Left uninitialised: only the first `depth` are ever read, and a reader is made for
        // every single-cursor boundary lookup.
        struct Level {
            const Node* node;
            size_t start;
            size_t end;
            uint32_t index;
            size_t child_start;
        };

        // Moves to the chunk holding `offset` (< the text's length) and returns its bytes.
        std::string_view chunk_at(const Node* root, size_t len, size_t offset);
        // Moves to the leaf holding `offset` (< the text's length) without reading it.
        const Node* leaf_at(const Node* root, size_t len, size_t offset);
        // Walks to the leaf holding `offset` and returns it; `into_leaf` also finds the chunk,
        // otherwise the path ends at the leaf's parent and the leaf is not read.
        const Node* walk(const Node* root, size_t len, size_t offset, bool into_leaf);
        size_t chunk_start() const { return levels[depth - 1].child_start; }

        // Deep enough for any rope within max_rope_len.
        std::array<Level, 48> levels;
        size_t depth { 0 };
    };

    // Offsets named to `prefetch` whose leaves were asked for and whose bytes were not yet.
    static constexpr size_t bytes_behind = read_ahead / 2;

    const Node* m_root { nullptr };
    size_t m_len { 0 };
    Path m_path;
    // Ahead of m_path, for prefetches; it ends at the parent of the leaf last prefetched.
    Path m_leaves_ahead;
    // Between the two: it ends at the chunk whose bytes were asked for last.
    Path m_bytes_ahead;
    std::array<size_t, bytes_behind> m_pending;
    size_t m_prefetches { 0 };
    std::string m_joined;
};

} // namespace rope
