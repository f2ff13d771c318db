#include "rope/text_summary.h"

#include <cstring>

#include "base/utf8.h"

namespace rope {

namespace utf8 = base::utf8;

TextSummary TextSummary::of(std::string_view text) {
    TextSummary summary;
    summary.len = static_cast<uint32_t>(text.size());
    summary.chars = static_cast<uint32_t>(utf8::count_chars(text));
    summary.len_utf16 = summary.chars + static_cast<uint32_t>(utf8::count_four_byte_chars(text));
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
