#pragma once

// UTF-8 helpers: character lengths from lead bytes, decoding and encoding, counting
// characters and UTF-16 code units of valid text, and validation. Text handed to the rope is
// valid UTF-8; `make_valid` turns anything else into valid text first.

#include <cstddef>
#include <string>
#include <string_view>

namespace base::utf8 {

inline bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The byte length of the character that starts with `lead`.
inline size_t char_len(char lead) {
    auto byte = static_cast<unsigned char>(lead);
    return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// UTF-16 code units of the character that starts with `lead`: characters of four bytes lie above
// U+FFFF and take a surrogate pair.
inline size_t utf16_len(char lead) {
    return static_cast<unsigned char>(lead) >= 0xF0 ? 2 : 1;
}

inline size_t encoded_len(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The character that starts at the front of valid text.
char32_t decode(std::string_view text);
// The character that ends at the back of valid text.
char32_t decode_last(std::string_view text);
void append(std::string& out, char32_t c);

// Characters (lead bytes) and UTF-16 code units of valid text.
size_t count_chars(std::string_view text);
size_t count_utf16(std::string_view text);
// Characters above U+FFFF: each takes a second UTF-16 unit.
size_t count_four_byte_chars(std::string_view text);

bool is_valid(std::string_view text);
// The text with each maximal invalid subsequence replaced by one U+FFFD, as Unicode recommends.
std::string make_valid(std::string_view text);

} // namespace base::utf8
