// Cleaning titles and project names before they are stored.

#include <cstdint>

#include "core/store/records.h"

namespace quenza::store {

namespace {

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the code point starting at `at`; invalid bytes decode as themselves and are
// never white space, so they stay.
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
    auto byte = static_cast<unsigned char>(text[at]);
    int extra = byte < 0x80           ? 0
                : (byte >> 5) == 0x6  ? 1
                : (byte >> 4) == 0xE  ? 2
                : (byte >> 3) == 0x1E ? 3
                                      : -1;
    if (extra < 0 || at + static_cast<std::size_t>(extra) >= text.size()) {
        length = 1;
        return 0xFFFD;
    }
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    length = static_cast<std::size_t>(extra) + 1;
    return c;
}

} // namespace

base::Result<std::string> clean_title(std::string_view text, std::string_view message) {
    std::string flat(text);
    for (auto& c : flat) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    for (std::size_t at = 0; at < flat.size();) {
        std::size_t length = 1;
        auto c = decode(flat, at, length);
        if (!is_white_space(c)) {
            if (!seen) {
                begin = at;
                seen = true;
            }
            end = at + length;
        }
        at += length;
    }
    if (!seen) {
        return base::fail(std::string(message));
    }
    return flat.substr(begin, end - begin);
}

} // namespace quenza::store
