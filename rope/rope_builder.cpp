/*
 * Gathers pushed pieces in a staging buffer and cuts chunks off its front, so tiny pushes still
 * fill chunks and a character split between pushes is rejoined; finish builds the tree.
 */
#include "rope/rope_builder.h"

#include <cstring>

#include "base/error.h"
#include "base/utf8.h"

namespace rope {

void RopeBuilder::push(std::string_view text) {
    m_len += text.size();
    while (!text.empty()) {
        // Flushes only when more text waits, so an exactly full buffer is left for finish.
        if (m_used == staged_capacity) {
            emit_full_chunk();
        }
        size_t take = std::min(staged_capacity - m_used, text.size());
        std::memcpy(m_staged + m_used, text.data(), take);
        m_used += take;
        text.remove_prefix(take);
    }
}

void RopeBuilder::emit_full_chunk() {
    size_t cut = chunk_capacity;
    // A three-byte character starting at chunk_capacity - 1 moves the cut back one byte and goes
    // whole into the next chunk.
    while (cut > 0 && base::utf8::is_continuation(m_staged[cut])) {
        --cut;
    }
    if (cut == 0) {
        // Not UTF-8 (a character is at most four bytes): keep the chunk whole rather than loop.
        cut = chunk_capacity;
    }
    m_chunks.push_back(Chunk::from({ m_staged, cut }));
    std::memmove(m_staged, m_staged + cut, m_used - cut);
    m_used -= cut;
}

Rope RopeBuilder::finish() {
    if (m_len > max_rope_len) {
        base::fatal("A rope cannot hold more than 4 GiB of text.");
    }
    for_each_chunk({ m_staged, m_used },
                   [&](std::string_view piece) { m_chunks.push_back(Chunk::from(piece)); });
    sum_tree::SumTree<Chunk>::Builder builder;
    for (Chunk& chunk : m_chunks) {
        builder.push(std::move(chunk));
    }
    // Emptied so that the next push starts a new rope.
    m_chunks.clear();
    m_used = 0;
    m_len = 0;
    return Rope(builder.finish());
}

} // namespace rope
