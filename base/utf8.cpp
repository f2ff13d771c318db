/*
 * Counts, decodes, encodes and validates UTF-8. The counters classify bytes eight at a time and
 * derive characters and UTF-16 units from those classes without decoding, so their results have
 * meaning only for valid text. The decoders also assume whole, valid characters. The validator and
 * the repairer accept arbitrary bytes and apply the same limits to the lead byte and the byte
 * after it.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace base::utf8 {
namespace {

constexpr uint64_t high_bits = 0x8080808080808080ull;

// Copying avoids an unaligned read, since `p` can point anywhere in a string. Byte order does not
// matter to the callers: they test each byte on its own and add up the results.
uint64_t load(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Counts, eight bytes at a time, the bytes for which `mask(word)` sets the high bit.
template<typename Mask> size_t count_bytes(std::string_view text, Mask mask, bool (*matches)(unsigned char)) {
    size_t count = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        // Each byte is now 0 or 1; the multiplication sums them into the top byte.
        uint64_t ones = (mask(load(text.data() + i)) & high_bits) >> 7;
        // With three matching bytes the top byte of the product is 3. The largest sum is 8, so it
        // cannot overflow that byte.
        count += static_cast<size_t>((ones * 0x0101010101010101ull) >> 56);
    }
    // The last zero to seven bytes, or the whole of a shorter text. `matches` must accept the same
    // bytes as `mask`, or the count would depend on where a byte falls in the text.
    for (; i < text.size(); ++i) {
        count += matches(static_cast<unsigned char>(text[i])) ? 1 : 0;
    }
    return count;
}

size_t count_continuations(std::string_view text) {
    // A continuation byte is 10xxxxxx: bit 7 set and bit 6 clear (shifted up to bit 7).
    return count_bytes(
        text, [](uint64_t w) { return w & ~(w << 1); }, [](unsigned char b) { return (b & 0xC0) == 0x80; });
}

} // namespace

// Shifts by one to three bring bits 6, 5 and 4 of each byte up to bit 7, so only bytes starting
// with 1111 match. Bits that spill over from the neighbouring byte land in bits 0 to 2, which
// `high_bits` drops.
size_t count_four_byte_chars(std::string_view text) {
    return count_bytes(
        text, [](uint64_t w) { return w & (w << 1) & (w << 2) & (w << 3); },
        [](unsigned char b) { return b >= 0xF0; });
}

// `text` must hold at least one whole character; later characters are ignored. For E4 B8 AD the
// parts are 0x4000, 0xE00 and 0x2D, which give U+4E2D.
char32_t decode(std::string_view text) {
    // The step through unsigned char matters: where char is signed, a byte such as 0xE4 would
    // otherwise widen with its upper bits set.
    auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
    char32_t lead = byte(0);
    switch (char_len(text[0])) {
    case 1:
        return lead;
    case 2:
        return ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
        return ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

char32_t decode_last(std::string_view text) {
    // `text` must not be empty, as the subtraction would wrap around.
    size_t start = text.size() - 1;
    while (start > 0 && is_continuation(text[start])) {
        --start;
    }
    return decode(text.substr(start));
}

// Each branch puts the top bits in the lead byte and six bits in each byte after it: U+20AC
// becomes E2 82 AC. The value itself is not checked for surrogates or an upper limit.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// In valid text each character has exactly one byte that is not a continuation, so no decoding is
// needed.
size_t count_chars(std::string_view text) {
    return text.size() - count_continuations(text);
}

// For "a" followed by U+1F600, five bytes less three continuations are two characters, and the one
// four-byte character adds a unit: three.
size_t count_utf16(std::string_view text) {
    return count_chars(text) + count_four_byte_chars(text);
}

namespace {

// The length of the valid sequence at the front of `text`, or 0 when it is not valid (overlong
// forms, surrogates and values above U+10FFFF included).
size_t valid_sequence_len(std::string_view text) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = b(0);
    if (lead < 0x80) {
        return 1;
    }
    size_t len;
    // Only the second byte's range depends on the lead. After E0 or F0 a lower value would be an
    // overlong form, after ED a higher one a surrogate, and after F4 a higher one would pass
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test must come first, so that a sequence cut off by the end of the text is rejected
    // before its second byte is read.
    if (text.size() < len || b(1) < low || b(1) > high) {
        return 0;
    }
    for (size_t i = 2; i < len; ++i) {
        if (!is_continuation(text[i])) {
            return 0;
        }
    }
    return len;
}

} // namespace

bool is_valid(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Documents are mostly ASCII: eight bytes at a time while no high bit is set.
        if (i + sizeof(uint64_t) <= text.size()) {
            uint64_t word = 0;
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += sizeof word;
                continue;
            }
        }
        // Reached when the next eight bytes are not all ASCII or fewer than eight remain; single
        // steps then lead up to the non-ASCII byte.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t len = valid_sequence_len(text.substr(i));
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string make_valid(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        unsigned char second_min = 0x80;
        unsigned char second_max = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            second_min = lead == 0xE0 ? 0xA0 : 0x80;
            second_max = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            second_min = lead == 0xF0 ? 0x90 : 0x80;
            second_max = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // `valid` counts the bytes accepted so far. It starts at 0 for a byte that cannot begin a
        // character, such as a stray continuation, C0 or F5.
        std::size_t valid = length == 0 ? 0 : 1;
        while (valid > 0 && valid < length && i + valid < bytes.size()) {
            auto byte = static_cast<unsigned char>(bytes[i + valid]);
            unsigned char min = valid == 1 ? second_min : 0x80;
            unsigned char max = valid == 1 ? second_max : 0xBF;
            if (byte < min || byte > max) {
                break;
            }
            ++valid;
        }
        if (length != 0 && valid == length) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            text += "\xEF\xBF\xBD";
            // The byte that broke the sequence is not skipped, because it may start a character
            // itself: E4 B8 41 becomes one U+FFFD and then "A". Skipping at least one byte keeps
            // the loop moving.
            i += valid == 0 ? 1 : valid;
        }
    }
    return text;
}

} // namespace base::utf8
