#pragma once

// A chunk is a leaf item of the rope's tree: a short piece of valid UTF-8, kept inline so a leaf
// is one allocation. A chunk never ends inside a character, so every chunk boundary is a
// character boundary and each chunk can be measured on its own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rope/text_summary.h"

namespace rope {

inline constexpr size_t chunk_capacity = 256;

struct Chunk {
    uint16_t len { 0 };
    char bytes[chunk_capacity];

    // `text` fits the capacity and is whole characters.
    static Chunk from(std::string_view text) {
        Chunk chunk;
        chunk.len = static_cast<uint16_t>(text.size());
        if (!text.empty()) {
            std::memcpy(chunk.bytes, text.data(), text.size());
        }
        return chunk;
    }

    std::string_view text() const { return { bytes, len }; }
    TextSummary summary() const { return TextSummary::of(text()); }
};

// Cuts valid text into pieces of nearly equal size, each at most chunk_capacity bytes and
// ending on a character boundary, and hands each to `emit`.
template <typename Emit> void for_each_chunk(std::string_view text, Emit&& emit) {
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
