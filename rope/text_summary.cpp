#include "rope/text_summary.h"

#include <cstring>

#include "rope/utf8.h"

namespace rope {

TextSummary TextSummary::of(std::string_view text) {
    TextSummary summary;
    summary.len = text.size();
    summary.chars = utf8::count_chars(text);
    summary.len_utf16 = utf8::count_utf16(text);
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

void TextSummary::add_summary(const TextSummary& other) {
    // This text's last row and the other's first row join into one.
    uint32_t joined_len = lines.column + other.first_line_len;
    if (joined_len > longest_row_len) {
        longest_row = lines.row;
        longest_row_len = joined_len;
    }
    // The other's first row was counted in the joined row above.
    if (other.longest_row > 0 && other.longest_row_len > longest_row_len) {
        longest_row = lines.row + other.longest_row;
        longest_row_len = other.longest_row_len;
    }
    if (lines.row == 0) {
        first_line_len += other.first_line_len;
    }
    if (other.lines.row == 0) {
        lines.column += other.lines.column;
    } else {
        lines.row += other.lines.row;
        lines.column = other.lines.column;
    }
    len += other.len;
    chars += other.chars;
    len_utf16 += other.len_utf16;
}

} // namespace rope
