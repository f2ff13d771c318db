#pragma once

// RopeBuilder: a rope made from text handed over in pieces, in one pass, without joining the
// pieces into one string first. Bulk edits (replace-all) stream the unchanged stretches of the
// old text and the replacements straight into new chunks. The pieces together must be valid
// UTF-8; a piece may end inside a character that the next one completes. Chunks come out full
// (cut at character boundaries), the last two evened out as a rope made from one string would.

#include <string_view>
#include <vector>

#include "rope/chunk.h"
#include "rope/rope.h"

namespace rope {

class RopeBuilder {
public:
    void push(std::string_view text);
    // Bytes pushed so far.
    size_t len() const { return m_len; }
    // The rope of everything pushed; the builder is empty again afterwards.
    Rope finish();

private:
    // Two chunks' worth stay staged, so that the text's tail can be cut evenly in `finish`.
    static constexpr size_t staged_capacity = 2 * chunk_capacity;

    void emit_full_chunk();

    std::vector<Chunk> m_chunks;
    char m_staged[staged_capacity];
    size_t m_used { 0 };
    size_t m_len { 0 };
};

} // namespace rope
