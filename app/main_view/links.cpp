/*
 * Finds http and https links in text by splitting it at white space, cutting closing punctuation
 * and testing how each word begins. One scan serves both public searches through a callback:
 * returning true goes on, as when collecting all ranges, and returning false stops at the first
 * link. Ranges are byte offsets into the given text, with the end exclusive.
 */
#include "app/main_view/links.h"

namespace quenza {

namespace {

bool is_trailing_punctuation(char c) {
    return std::string_view(".,!?)]}:;").find(c) != std::string_view::npos;
}

template<typename F> void for_each_link(std::string_view text, F f) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && white_space_at(text, i) > 0) {
            i += white_space_at(text, i);
        }
        size_t start = i;
        while (i < text.size() && white_space_at(text, i) == 0) {
            ++i;
        }
        size_t end = i;
        // Cuts repeatedly, so a word ending in ")." loses both characters.
        while (end > start && is_trailing_punctuation(text[end - 1])) {
            --end;
        }
        std::string_view word = text.substr(start, end - start);
        // Holds the length of the prefix, or 0 for none. A bare prefix with nothing after it is no
        // link.
        size_t scheme = word.starts_with("https://") ? 8 : word.starts_with("http://") ? 7 : 0;
        if (scheme && word.size() > scheme && !f(ByteRange { start, end })) {
            return;
        }
    }
}

} // namespace

// Returns the byte length of the white space at `at`, or 0. Reads past the end give 0, so a
// sequence cut short does not match.
size_t white_space_at(std::string_view text, size_t at) {
    auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    unsigned char first = byte(at);
    if ((first >= 0x09 && first <= 0x0D) || first == 0x20) {
        return 1;
    }
    // The other White_Space characters: U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
    // U+202F, U+205F and U+3000.
    if (first == 0xC2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) {
        return 2;
    }
    if (first == 0xE1 && byte(at + 1) == 0x9A && byte(at + 2) == 0x80) {
        return 3;
    }
    if (first == 0xE2 && byte(at + 1) == 0x80) {
        unsigned char last = byte(at + 2);
        if ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF) {
            return 3;
        }
    }
    if (first == 0xE2 && byte(at + 1) == 0x81 && byte(at + 2) == 0x9F) {
        return 3;
    }
    if (first == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) {
        return 3;
    }
    return 0;
}

std::vector<ByteRange> http_url_ranges(std::string_view text) {
    std::vector<ByteRange> ranges;
    for_each_link(text, [&](ByteRange range) {
        ranges.push_back(range);
        return true;
    });
    return ranges;
}

std::optional<std::string> first_http_url(std::string_view text) {
    std::optional<std::string> url;
    for_each_link(text, [&](ByteRange range) {
        url = std::string(text.substr(range.start, range.end - range.start));
        return false;
    });
    return url;
}

} // namespace quenza
