#pragma once

// Whether a text holds any of a few bytes, many bytes at a time: texts of a whole paragraph
// are checked this way once instead of each of their many pieces byte by byte.

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    // Sixteen bytes a compare; one branch for each 32 bytes.
    auto matches = [](const char* at) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return (_mm_cmpeq_epi8(block, _mm_set1_epi8(Bytes)) | ...);
    };
    for (; i + 32 <= size; i += 32) {
        if (_mm_movemask_epi8(_mm_or_si128(matches(bytes + i), matches(bytes + i + 16))) != 0) {
            return true;
        }
    }
#endif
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
