#pragma once

// A chunk is a leaf item of the rope's tree: a piece of valid UTF-8 of at most chunk_capacity
// bytes. Its bytes live in an immutable buffer of exactly their size, shared by the chunk's
// copies, so a leaf costs the same whether its chunks are full or not and copying a leaf only
// counts references. A chunk never ends inside a character, so every chunk boundary is a
// character boundary and each chunk can be measured on its own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "rope/chunk_block.h"
#include "rope/text_summary.h"

namespace rope {

inline constexpr size_t chunk_capacity = 1024;
// Edits keep chunks at least this full where they have neighbours to merge with, so the
// per-chunk bookkeeping stays a small share of the text.
inline constexpr size_t chunk_min_fill = chunk_capacity / 4;

class Chunk {
public:
    Chunk() = default;
    Chunk(const Chunk& other) : m_buffer(other.m_buffer) { retain(); }
    Chunk(Chunk&& other) noexcept : m_buffer(std::exchange(other.m_buffer, nullptr)) {}
    Chunk& operator=(const Chunk& other) {
        if (m_buffer != other.m_buffer) {
            other.retain();
            release();
            m_buffer = other.m_buffer;
        }
        return *this;
    }
    Chunk& operator=(Chunk&& other) noexcept {
        if (this != &other) {
            release();
            m_buffer = std::exchange(other.m_buffer, nullptr);
        }
        return *this;
    }
    ~Chunk() { release(); }

    // `text` (the pieces joined) fits the capacity and is whole characters.
    static Chunk from(std::string_view text) { return joined(text, {}, {}); }
    static Chunk joined(std::string_view a, std::string_view b, std::string_view c) {
        Chunk chunk;
        size_t len = a.size() + b.size() + c.size();
        if (len == 0) {
            return chunk;
        }
        void* memory = ::operator new(sizeof(Buffer) + len);
        chunk.m_buffer = new (memory) Buffer { { 1 }, static_cast<uint32_t>(len) };
        char* bytes = chunk.m_buffer->bytes();
        copy(bytes, a);
        copy(bytes + a.size(), b);
        copy(bytes + a.size() + b.size(), c);
        return chunk;
    }
    // `text` in the next buffer of a block of `packer` (on the heap when no block is left).
    static Chunk packed(chunk_block::Packer& packer, std::string_view text) {
        if (text.empty()) {
            return {};
        }
        void* memory = packer.allocate(sizeof(Buffer) + text.size());
        if (!memory) {
            return from(text);
        }
        Chunk chunk;
        chunk.m_buffer = new (memory) Buffer { { 1 }, static_cast<uint32_t>(text.size()) | in_block };
        copy(chunk.m_buffer->bytes(), text);
        return chunk;
    }

    size_t len() const { return m_buffer ? m_buffer->len & ~in_block : 0; }
    std::string_view text() const { return m_buffer ? std::string_view(m_buffer->bytes(), len()) : ""; }
    // The first byte, without reading the buffer's header: callers that know the length from
    // the chunk's summary skip a cache miss.
    const char* data() const { return m_buffer ? m_buffer->bytes() : nullptr; }
    TextSummary summary() const { return TextSummary::of(text()); }
    // What the buffer takes from the allocator: malloc's size word and 16-byte rounding included.
    size_t heap_size() const {
        if (!m_buffer) {
            return 0;
        }
        if (m_buffer->len & in_block) {
            return (sizeof(Buffer) + len() + chunk_block::buffer_alignment - 1) / chunk_block::buffer_alignment *
                   chunk_block::buffer_alignment;
        }
        return (sizeof(Buffer) + len() + sizeof(size_t) + 15) / 16 * 16;
    }

private:
    // Set in a buffer's length when it lives in a block rather than on the heap.
    static constexpr uint32_t in_block = uint32_t(1) << 31;

    struct Buffer {
        std::atomic<uint32_t> refs;
        uint32_t len;
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };

    static void copy(char* to, std::string_view from) {
        if (!from.empty()) {
            std::memcpy(to, from.data(), from.size());
        }
    }
    void retain() const {
        if (m_buffer) {
            m_buffer->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void release() {
        if (m_buffer && m_buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            bool packed = m_buffer->len & in_block;
            m_buffer->~Buffer();
            if (packed) {
                chunk_block::release(m_buffer);
            } else {
                ::operator delete(m_buffer);
            }
        }
        m_buffer = nullptr;
    }

    Buffer* m_buffer { nullptr };
};

// Cuts valid text into pieces of nearly equal size, each at most chunk_capacity bytes and
// ending on a character boundary, and hands each to `emit`.
template<typename Emit> void for_each_chunk(std::string_view text, Emit&& emit) {
    while (!text.empty()) {
        size_t pieces = (text.size() + chunk_capacity - 1) / chunk_capacity;
        size_t cut = (text.size() + pieces - 1) / pieces;
        size_t boundary = cut;
        while (boundary < text.size() && boundary > 0 &&
               (static_cast<unsigned char>(text[boundary]) & 0xC0) == 0x80) {
            --boundary;
        }
        if (boundary == 0) {
            boundary = cut;
            while (boundary < text.size() && (static_cast<unsigned char>(text[boundary]) & 0xC0) == 0x80) {
                ++boundary;
            }
        }
        emit(text.substr(0, boundary));
        text.remove_prefix(boundary);
    }
}

} // namespace rope
