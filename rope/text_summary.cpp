#include "rope/text_summary.h"

#include <cstdint>
#include <cstring>

namespace rope {

namespace {

struct CharCounts {
    size_t chars { 0 };
    size_t four_byte { 0 };
};

// Characters and four-byte characters (two UTF-16 units each) in one pass, eight bytes at a
// time; a word of ASCII, the common case, costs one test. Every chunk of a rebuilt rope passes here.
CharCounts count_characters(std::string_view text) {
    constexpr uint64_t high_bits = 0x8080808080808080ull;
    constexpr uint64_t ones = 0x0101010101010101ull;
    size_t continuations = 0;
    size_t four_byte = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, sizeof w);
        if ((w & high_bits) == 0) {
            continue;
        }
        // Bit 7 of each byte after the shifts is bit 6, 5 or 4 of that byte: 10xxxxxx is a
        // continuation, 1111xxxx leads a four-byte character. The multiplication sums the bytes.
        uint64_t continuation = (w & ~(w << 1)) & high_bits;
        uint64_t lead4 = (w & (w << 1) & (w << 2) & (w << 3)) & high_bits;
        continuations += static_cast<size_t>(((continuation >> 7) * ones) >> 56);
        four_byte += static_cast<size_t>(((lead4 >> 7) * ones) >> 56);
    }
    for (; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        continuations += (b & 0xC0) == 0x80 ? 1 : 0;
        four_byte += b >= 0xF0 ? 1 : 0;
    }
    return { text.size() - continuations, four_byte };
}

} // namespace

TextSummary TextSummary::of(std::string_view text) {
    TextSummary summary;
    summary.len = static_cast<uint32_t>(text.size());
    CharCounts counts = count_characters(text);
    summary.chars = static_cast<uint32_t>(counts.chars);
    summary.len_utf16 = summary.chars + static_cast<uint32_t>(counts.four_byte);
    size_t line_start = 0;
    uint32_t row = 0;
    while (const void* found = std::memchr(text.data() + line_start, '\n', text.size() - line_start)) {
        size_t newline = static_cast<size_t>(static_cast<const char*>(found) - text.data());
        auto line_len = static_cast<uint32_t>(newline - line_start);
        if (row == 0) {
            summary.first_line_len = line_len;
        }
        if (line_len > summary.longest_row_len) {
            summary.longest_row = row;
            summary.longest_row_len = line_len;
        }
        ++row;
        line_start = newline + 1;
    }
    auto last_len = static_cast<uint32_t>(text.size() - line_start);
    if (row == 0) {
        summary.first_line_len = last_len;
    }
    if (last_len > summary.longest_row_len) {
        summary.longest_row = row;
        summary.longest_row_len = last_len;
    }
    summary.lines = { row, last_len };
    return summary;
}

} // namespace rope
