/*
 * Walks a rope's text in either direction without copying it. Chunks moves a tree cursor from
 * chunk to chunk and returns the part of each that lies in its byte range; the two character
 * iterators draw those pieces and decode them one code point at a time.
 */
#include "rope/rope_iterators.h"

#include <algorithm>

#include "base/utf8.h"

namespace rope {

namespace utf8 = base::utf8;

// An inverted range becomes an empty one at its start, so `next` returns nothing.
Chunks::Chunks(const sum_tree::SumTree<Chunk>& tree, Range range, bool reversed)
    : m_cursor(tree), m_start(range.start), m_end(std::max(range.start, range.end)),
      m_offset(reversed ? m_end : m_start), m_reversed(reversed) {}

std::optional<std::string_view> Chunks::next() {
    if (m_reversed) {
        if (m_offset <= m_start) {
            return std::nullopt;
        }
        if (m_started) {
            m_cursor.prev();
        } else {
            // With chunks of 100 bytes, a reversed walk from 100 must begin in the first chunk;
            // Bias::Right would stop at the second and yield an empty piece.
            m_cursor.seek(Bytes { m_offset }, Bias::Left);
            m_started = true;
        }
        const Chunk* chunk = m_cursor.item();
        if (!chunk) {
            return std::nullopt;
        }
        size_t chunk_start = m_cursor.start().value;
        size_t from = std::max(m_start, chunk_start) - chunk_start;
        size_t to = m_offset - chunk_start;
        m_offset = chunk_start + from;
        return chunk->text().substr(from, to - from);
    }
    if (m_offset >= m_end) {
        return std::nullopt;
    }
    if (m_started) {
        m_cursor.next();
    } else {
        m_cursor.seek(Bytes { m_offset }, Bias::Right);
        m_started = true;
    }
    const Chunk* chunk = m_cursor.item();
    if (!chunk) {
        return std::nullopt;
    }
    size_t chunk_start = m_cursor.start().value;
    size_t from = m_offset - chunk_start;
    // For the range 50..130 over 100-byte chunks, the pieces are 50..100 of the first, then 0..30
    // of the second.
    size_t to = std::min(m_end - chunk_start, chunk->len());
    m_offset = chunk_start + to;
    return chunk->text().substr(from, to - from);
}

CharsForward::CharsForward(const sum_tree::SumTree<Chunk>& tree, size_t offset, size_t len)
    : m_chunks(tree, { offset, len }, false) {}

std::optional<char32_t> CharsForward::next() {
    while (m_piece.empty()) {
        auto piece = m_chunks.next();
        if (!piece) {
            return std::nullopt;
        }
        m_piece = *piece;
    }
    // No bytes are carried over between pieces, so each piece must hold whole characters.
    char32_t c = utf8::decode(m_piece);
    m_piece.remove_prefix(utf8::char_len(m_piece.front()));
    return c;
}

CharsBackward::CharsBackward(const sum_tree::SumTree<Chunk>& tree, size_t offset)
    : m_chunks(tree, { 0, offset }, true) {}

std::optional<char32_t> CharsBackward::next() {
    while (m_piece.empty()) {
        auto piece = m_chunks.next();
        if (!piece) {
            return std::nullopt;
        }
        m_piece = *piece;
    }
    size_t start = m_piece.size() - 1;
    // For the bytes 61 C3 A9 this steps from A9 back to C3, leaving 61 for the next call.
    while (start > 0 && utf8::is_continuation(m_piece[start])) {
        --start;
    }
    char32_t c = utf8::decode(m_piece.substr(start));
    m_piece = m_piece.substr(0, start);
    return c;
}

} // namespace rope
