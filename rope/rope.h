#pragma once

// Rope: the text of a text field, a persistent tree of UTF-8 chunks. Copies are O(1) and
// independent; edits copy only the path they touch. Every position is a UTF-8 byte offset;
// the rope converts offsets to (row, column) points, UTF-16 offsets and character indices in
// O(log n), and iterates chunks and characters from any offset in either direction.
// Offsets past the end count as the end; offsets inside a character are snapped to a boundary
// as each operation says. A rope holds at most max_rope_len (4 GiB) bytes.
// Not synchronised: one thread changes a rope; copies may go elsewhere.

#include <cstddef>
#include <string>
#include <string_view>

#include "rope/chunk.h"
#include "rope/rope_iterators.h"
#include "rope/sum_tree/sum_tree.h"
#include "rope/text_summary.h"

namespace rope {

using sum_tree::Bias;

class Rope {
public:
    Rope() = default;
    explicit Rope(std::string_view text);

    size_t len() const { return m_chunks.summary().len; }
    bool is_empty() const { return len() == 0; }
    size_t len_utf16() const { return m_chunks.summary().len_utf16; }
    size_t char_count() const { return m_chunks.summary().chars; }
    // The point of the end of the text; its row is the number of line feeds.
    Point max_point() const { return m_chunks.summary().lines; }
    size_t line_count() const { return size_t { max_point().row } + 1; }
    const TextSummary& summary() const { return m_chunks.summary(); }

    // Replaces the range by `text` (invalid UTF-8 in it becomes U+FFFD). The range is ordered
    // and clamped to the text first; a non-empty range widens to whole characters, an empty one
    // inside a character moves to that character's start, so an insertion never deletes.
    void replace(Range range, std::string_view text);
    void insert(size_t offset, std::string_view text) { replace({ offset, offset }, text); }
    void remove(Range range) { replace(range, {}); }
    void push(std::string_view text) { insert(len(), text); }
    void append(const Rope& other);

    // The text of a range, widened to whole characters.
    Rope slice(Range range) const;
    std::string to_string(Range range) const;
    std::string to_string() const { return to_string({ 0, len() }); }

    // An offset inside a character moves to its start before conversion.
    Point offset_to_point(size_t offset) const;
    // A row past the end gives the text's length, a column past the row's end the row's end
    // (before its line feed).
    size_t point_to_offset(Point point) const;
    size_t offset_to_offset_utf16(size_t offset) const;
    // A UTF-16 offset in the middle of a surrogate pair maps to the character's start.
    size_t offset_utf16_to_offset(size_t offset_utf16) const;
    // The number of characters that start before the offset (a character the offset cuts counts).
    size_t offset_to_char_index(size_t offset) const;
    // The offset of the n-th character, or the text's length when there are fewer.
    size_t char_index_to_offset(size_t index) const;

    // The nearest character boundary: to the left or right from inside a character.
    size_t clip_offset(size_t offset, Bias bias) const;
    bool is_char_boundary(size_t offset) const;

    // Rows past the last one start and end at the text's length and are empty.
    size_t line_start(size_t row) const;
    size_t line_end_offset(size_t row) const;
    size_t line_len(size_t row) const { return line_end_offset(row) - line_start(row); }

    Chunks chunks() const { return Chunks(m_chunks, { 0, len() }, false); }
    Chunks chunks_in_range(Range range) const;
    Chunks reversed_chunks_in_range(Range range) const;
    // Characters from the offset on; an offset inside a character starts with that character.
    CharsForward chars_at(size_t offset) const;
    // Characters before the offset, nearest first; an offset inside a character skips it.
    CharsBackward reversed_chars_at(size_t offset) const;

    friend bool operator==(const Rope& a, const Rope& b);
    friend bool operator==(const Rope& a, std::string_view b);

    // Bytes held by the tree's nodes, chunks included.
    size_t memory_usage() const { return m_chunks.memory_usage(); }
    const sum_tree::SumTree<Chunk>& tree() const { return m_chunks; }

private:
    friend class RopeBuilder;

    explicit Rope(sum_tree::SumTree<Chunk> chunks) : m_chunks(std::move(chunks)) {}
    Range clamp(Range range) const;
    bool replace_in_chunk(Range range, std::string_view text);
    void replace_by_splicing(Range range, std::string_view text);
    void merge_small_chunks_at(size_t offset);

    sum_tree::SumTree<Chunk> m_chunks;
};

} // namespace rope
