#pragma once

// Chunk buffers of a long text packed side by side into 2 MiB blocks, mapped at 2 MiB boundaries
// and offered for transparent huge pages, so reads that jump across the text (a thousand cursors
// spread over it) do not miss the TLB on a new small page each time. A block counts the buffers
// in it and is unmapped with the last; its header sits at its start, so a buffer finds it by
// rounding its address down. A packer is used by one thread; buffers may be released on any.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace rope::chunk_block {

inline constexpr size_t block_size = size_t(2) << 20;
// Texts shorter than a block keep their buffers on the ordinary heap.
inline constexpr size_t least_text_len = block_size;
// Buffers in a block start at multiples of this.
inline constexpr size_t buffer_alignment = 8;

struct BlockHeader;

// Hands out memory for the buffers of one text, in order, block after block.
class Packer {
public:
    // `expected` is about how many bytes the buffers will take together; each block is made
    // no larger than what is still expected.
    explicit Packer(size_t expected) : m_expected(expected) {}
    ~Packer();
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    // Memory for a buffer of `bytes`, counted as living in its block; null when no block could
    // be mapped (the caller uses the heap instead).
    void* allocate(size_t bytes);

private:
    void drop_current();

    size_t m_expected;
    BlockHeader* m_block { nullptr };
    size_t m_used { 0 };
    size_t m_length { 0 };
};

// A buffer from a block is freed: the block goes when nothing else lives in it.
void release(void* buffer);

// The bytes of all blocks mapped now.
size_t mapped_bytes();

} // namespace rope::chunk_block
