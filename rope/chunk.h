#pragma once

// A chunk is a leaf item of the rope's tree: a short piece of valid UTF-8, kept inline so a leaf
// is one allocation. A chunk never ends inside a character, so every chunk boundary is a
// character boundary and each chunk can be measured on its own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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

// Cuts valid text into chunks of nearly equal size, each at most chunk_capacity bytes and
// ending on a character boundary.
void split_into_chunks(std::string_view text, std::vector<Chunk>& out);

} // namespace rope
