#include "ui/elements/element_pool.h"

#include <array>
#include <new>

namespace ui {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooling = false;
#else
constexpr bool pooling = true;
#endif

constexpr std::size_t granule = 64;
constexpr std::size_t size_classes = 64;
// Enough for the largest frames seen; beyond it blocks go back to malloc.
constexpr std::size_t max_kept_per_class = 2048;

struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible, so that elements dropped during the thread's exit (by objects
// destroyed after it) still find it; once drained, blocks go straight back to malloc.
struct FreeLists {
    std::array<FreeBlock*, size_classes> heads;
    std::array<std::size_t, size_classes> counts;
    bool closed;
};

thread_local FreeLists lists {};

struct Drain {
    Drain() = default;
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;
    ~Drain() {
        lists.closed = true;
        for (std::size_t c = 0; c < size_classes; ++c) {
            while (FreeBlock* block = lists.heads[c]) {
                lists.heads[c] = block->next;
                ::operator delete(block, (c + 1) * granule);
            }
            lists.counts[c] = 0;
        }
    }
};

FreeLists& free_lists() {
    thread_local Drain drain;
    return lists;
}

// The class of a block of `size` bytes, or size_classes when it is too large to keep.
std::size_t size_class(std::size_t size) {
    return size == 0 ? 0 : (size - 1) / granule;
}

} // namespace

void* allocate_element(std::size_t size) {
    std::size_t c = size_class(size);
    if (!pooling || c >= size_classes) {
        return ::operator new(size);
    }
    FreeLists& pool = free_lists();
    if (FreeBlock* block = pool.heads[c]) {
        pool.heads[c] = block->next;
        --pool.counts[c];
        return block;
    }
    return ::operator new((c + 1) * granule);
}

void free_element(void* block, std::size_t size) noexcept {
    if (!block) {
        return;
    }
    std::size_t c = size_class(size);
    if (!pooling || c >= size_classes) {
        ::operator delete(block, size);
        return;
    }
    FreeLists& pool = free_lists();
    if (pool.closed || pool.counts[c] >= max_kept_per_class) {
        ::operator delete(block, (c + 1) * granule);
        return;
    }
    auto* free_block = static_cast<FreeBlock*>(block);
    free_block->next = pool.heads[c];
    pool.heads[c] = free_block;
    ++pool.counts[c];
}

std::size_t pooled_element_blocks() {
    std::size_t total = 0;
    for (std::size_t count : free_lists().counts) {
        total += count;
    }
    return total;
}

} // namespace ui
