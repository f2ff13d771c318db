#pragma once

// Iteration over a rope: the pieces of its chunks within a byte range, forwards or backwards,
// and its characters (as code points) from an offset in either direction. Each is a range for
// `for (std::string_view piece : rope.chunks_in_range(r))` and also offers `next()`.
// They point into the rope's tree: the rope must outlive them and stay unchanged meanwhile.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include "rope/chunk.h"
#include "rope/sum_tree/sum_tree.h"
#include "rope/text_summary.h"

namespace rope {

using sum_tree::Bias;

// A single-pass range over the values of a generator's `next()`.
template<typename Generator, typename Value> class NextIterator {
public:
    using value_type = Value;
    using difference_type = std::ptrdiff_t;

    NextIterator() = default;
    explicit NextIterator(Generator* generator) : m_generator(generator), m_value(generator->next()) {}
    const Value& operator*() const { return *m_value; }
    NextIterator& operator++() {
        m_value = m_generator->next();
        return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return !m_value; }

private:
    Generator* m_generator { nullptr };
    std::optional<Value> m_value;
};

class Chunks {
public:
    Chunks(const sum_tree::SumTree<Chunk>& tree, Range range, bool reversed);

    std::optional<std::string_view> next();
    // The offset up to which pieces have been returned (from the front, or back when reversed).
    size_t offset() const { return m_offset; }

    NextIterator<Chunks, std::string_view> begin() { return NextIterator<Chunks, std::string_view>(this); }
    std::default_sentinel_t end() const { return {}; }

private:
    sum_tree::Cursor<Chunk, Bytes> m_cursor;
    size_t m_start;
    size_t m_end;
    size_t m_offset;
    bool m_reversed;
    bool m_started { false };
};

class CharsForward {
public:
    CharsForward(const sum_tree::SumTree<Chunk>& tree, size_t offset, size_t len);
    std::optional<char32_t> next();

    NextIterator<CharsForward, char32_t> begin() { return NextIterator<CharsForward, char32_t>(this); }
    std::default_sentinel_t end() const { return {}; }

private:
    Chunks m_chunks;
    std::string_view m_piece;
};

class CharsBackward {
public:
    CharsBackward(const sum_tree::SumTree<Chunk>& tree, size_t offset);
    std::optional<char32_t> next();

    NextIterator<CharsBackward, char32_t> begin() { return NextIterator<CharsBackward, char32_t>(this); }
    std::default_sentinel_t end() const { return {}; }

private:
    Chunks m_chunks;
    std::string_view m_piece;
};

} // namespace rope
