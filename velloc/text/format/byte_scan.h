#pragma once

// Whether a text holds any of a few bytes, eight bytes at a time: texts of a whole paragraph
// are checked this way once instead of each of their many pieces byte by byte.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace velloc::markdown {

namespace byte_scan_detail {

constexpr uint64_t ones = 0x0101010101010101ULL;
constexpr uint64_t highs = 0x8080808080808080ULL;

// Nonzero exactly when some byte of `word` is `c`.
constexpr uint64_t has_byte(uint64_t word, char c) {
    uint64_t x = word ^ (ones * uint8_t(c));
    return (x - ones) & ~x & highs;
}

} // namespace byte_scan_detail

template<char... Bytes> bool has_any_byte(std::string_view text) {
    const char* bytes = text.data();
    size_t size = text.size();
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if ((byte_scan_detail::has_byte(word, Bytes) | ...)) {
            return true;
        }
    }
    for (; i < size; ++i) {
        if (((bytes[i] == Bytes) || ...)) {
            return true;
        }
    }
    return false;
}

} // namespace velloc::markdown
