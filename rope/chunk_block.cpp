/*
 * Carves chunk buffers out of aligned memory blocks. A Packer fills its current block from front
 * to back and maps another when the next buffer does not fit. An atomic count in the block's
 * header covers the buffers and the packer itself, and whoever takes it to zero unmaps the block.
 */
#include "rope/chunk_block.h"

#include <algorithm>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace rope::chunk_block {

struct BlockHeader {
    // The buffers in the block, and one more while a packer still fills it.
    std::atomic<uint32_t> live;
    size_t length;
};

namespace {

std::atomic<size_t> mapped_total { 0 };

void unmap(BlockHeader* block) {
    // Read first, because the header lies inside the memory being unmapped.
    size_t length = block->length;
    munmap(block, length);
    mapped_total.fetch_sub(length, std::memory_order_relaxed);
}

size_t round_up(size_t value, size_t step) {
    return (value + step - 1) / step * step;
}

// The header takes the block's first cache line; the buffers follow.
constexpr size_t header_size = 64;
static_assert(sizeof(BlockHeader) <= header_size);

// `length` bytes starting at a block boundary, or null.
void* map_aligned(size_t length) {
    // One extra block leaves room to align. For 2 MiB mapped at 3 MiB, the reserve ends at 7; the
    // part from 4 to 6 is kept and both ends are returned.
    size_t reserve = length + block_size;
    void* mapped = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    auto base = reinterpret_cast<uintptr_t>(mapped);
    uintptr_t start = round_up(base, block_size);
    if (start > base) {
        munmap(mapped, start - base);
    }
    uintptr_t end = start + length;
    if (base + reserve > end) {
        munmap(reinterpret_cast<void*>(end), base + reserve - end);
    }
    if (length == block_size) {
        // Before the first touch, so that the first fault already takes a huge page.
        madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    }
    return reinterpret_cast<void*>(start);
}

} // namespace

Packer::~Packer() {
    drop_current();
}

void Packer::drop_current() {
    // Gives up the packer's own count; the block stays while buffers live in it.
    if (m_block && m_block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        unmap(m_block);
    }
    m_block = nullptr;
}

void* Packer::allocate(size_t bytes) {
    bytes = round_up(bytes, buffer_alignment);
    if (!m_block || m_used + bytes > m_length) {
        drop_current();
        static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // With 4 KiB pages, 10000 expected bytes plus the header take 12288.
        size_t length = std::min(block_size, round_up(header_size + std::max(bytes, m_expected), page));
        if (header_size + bytes > length) {
            return nullptr;
        }
        void* memory = map_aligned(length);
        if (!memory) {
            return nullptr;
        }
        m_block = new (memory) BlockHeader { { 1 }, length };
        mapped_total.fetch_add(length, std::memory_order_relaxed);
        m_used = header_size;
        m_length = length;
    }
    void* at = reinterpret_cast<char*>(m_block) + m_used;
    m_used += bytes;
    // Clamped, since the estimate may be too low and the subtraction would wrap.
    m_expected -= std::min(m_expected, bytes);
    m_block->live.fetch_add(1, std::memory_order_relaxed);
    return at;
}

void release(void* buffer) {
    // Works because a block is at most block_size long, so its buffers all round down to its
    // header.
    auto* block = reinterpret_cast<BlockHeader*>(reinterpret_cast<uintptr_t>(buffer) & ~(block_size - 1));
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        unmap(block);
    }
}

size_t mapped_bytes() {
    return mapped_total.load(std::memory_order_relaxed);
}

} // namespace rope::chunk_block
