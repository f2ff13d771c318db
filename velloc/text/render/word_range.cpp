/*
 * Finds the character that holds the given byte, decodes a limited number of characters on either
 * side of it, and lets text_boundary choose the range from them. The limit keeps a click in a very
 * long text cheap.
 */
#include "velloc/text/render/word_range.h"

#include <algorithm>
#include <vector>

#include "base/utf8.h"
#include "velloc/input/text_boundary.h"

namespace velloc::inline_text {

std::optional<std::pair<size_t, size_t>> click_word_range(std::string_view text, size_t index) {
    if (text.empty()) {
        return std::nullopt;
    }
    // An index past the end falls on the last character: in "aé", 3 bytes long, 9 becomes 2 and
    // then steps back to 1, where "é" starts.
    index = std::min(index, text.size() - 1);
    while (index > 0 && base::utf8::is_continuation(text[index])) {
        --index;
    }
    size_t length = std::min(base::utf8::char_len(text[index]), text.size() - index);
    char32_t c = base::utf8::decode(text.substr(index, length));
    std::vector<char32_t> before;
    for (size_t at = index; at > 0 && before.size() < text_boundary::click_scan_chars;) {
        size_t start = at - 1;
        while (start > 0 && base::utf8::is_continuation(text[start])) {
            --start;
        }
        // Collected nearest first: before the "c" of "abc" this gives b, a.
        before.push_back(base::utf8::decode(text.substr(start, at - start)));
        at = start;
    }
    std::vector<char32_t> after;
    for (size_t at = index + length; at < text.size() && after.size() < text_boundary::click_scan_chars;) {
        size_t next = std::min(base::utf8::char_len(text[at]), text.size() - at);
        after.push_back(base::utf8::decode(text.substr(at, next)));
        at += std::max<size_t>(next, 1);
    }
    auto range = text_boundary::word_range_from_chars(index, c, before, after);
    return std::pair { range.start, range.end };
}

} // namespace velloc::inline_text
