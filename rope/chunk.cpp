/*
 * Appends valid text to `out` as chunks of nearly equal size, cut between characters.
 */
#include "rope/chunk.h"

#include "rope/utf8.h"

namespace rope {

void split_into_chunks(std::string_view text, std::vector<Chunk>& out) {
    while (!text.empty()) {
        // 1025 bytes need 2 pieces, so the cut is at 513 and leaves 512, not 1024 and 1.
        size_t pieces = (text.size() + chunk_capacity - 1) / chunk_capacity;
        size_t cut = (text.size() + pieces - 1) / pieces;
        size_t boundary = cut;
        while (boundary < text.size() && boundary > 0 && utf8::is_continuation(text[boundary])) {
            --boundary;
        }
        // Going forward instead keeps the piece non-empty, so the loop always advances.
        if (boundary == 0) {
            boundary = cut;
            while (boundary < text.size() && utf8::is_continuation(text[boundary])) {
                ++boundary;
            }
        }
        out.push_back(Chunk::from(text.substr(0, boundary)));
        text.remove_prefix(boundary);
    }
}

} // namespace rope
