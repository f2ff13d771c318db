#pragma once

// What the rope knows about a stretch of text without reading it: its length in bytes,
// characters and UTF-16 code units, its lines, and its longest line. Summaries of neighbouring
// stretches combine left to right; the rope's tree keeps one per chunk and node. The dimensions
// below are the positions a rope cursor measures while it seeks.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rope {

// A position as (row, byte column from the row's start). Only a line feed ends a row.
struct Point {
    uint32_t row { 0 };
    uint32_t column { 0 };

    auto operator<=>(const Point&) const = default;
};

inline constexpr size_t max_rope_len = UINT32_MAX;

// A byte range, end exclusive.
struct Range {
    size_t start { 0 };
    size_t end { 0 };

    size_t len() const { return end > start ? end - start : 0; }
    bool is_empty() const { return end <= start; }
    bool operator==(const Range&) const = default;
};

// 32-bit counts keep a summary at 32 bytes, two to a cache line, which is what makes seeking fast;
// a rope holds at most max_rope_len bytes.
struct TextSummary {
    uint32_t len { 0 };
    uint32_t chars { 0 };
    uint32_t len_utf16 { 0 };
    // Rows are the line feeds; the column is the byte length after the last one.
    Point lines;
    // Bytes before the first line feed.
    uint32_t first_line_len { 0 };
    // The longest row in bytes, the earliest on a tie.
    uint32_t longest_row { 0 };
    uint32_t longest_row_len { 0 };

    static TextSummary of(std::string_view text);
    // Appends the summary of the text that follows.
    void add_summary(const TextSummary& other);

    bool operator==(const TextSummary&) const = default;
};

static_assert(sizeof(TextSummary) == 32);

inline void TextSummary::add_summary(const TextSummary& other) {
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
    // Written without branches: tree nodes add up to sixteen of these per edit.
    first_line_len += lines.row == 0 ? other.first_line_len : 0;
    lines.column = (other.lines.row == 0 ? lines.column : 0) + other.lines.column;
    lines.row += other.lines.row;
    len += other.len;
    chars += other.chars;
    len_utf16 += other.len_utf16;
}

// Seek dimensions of a rope's chunk tree.
struct Bytes {
    size_t value { 0 };
    void add_summary(const TextSummary& s) { value += s.len; }
    auto operator<=>(const Bytes&) const = default;
};

struct Chars {
    size_t value { 0 };
    void add_summary(const TextSummary& s) { value += s.chars; }
    auto operator<=>(const Chars&) const = default;
};

struct Utf16Units {
    size_t value { 0 };
    void add_summary(const TextSummary& s) { value += s.len_utf16; }
    auto operator<=>(const Utf16Units&) const = default;
};

struct Lines {
    Point value;
    void add_summary(const TextSummary& s) {
        if (s.lines.row == 0) {
            value.column += s.lines.column;
        } else {
            value.row += s.lines.row;
            value.column = s.lines.column;
        }
    }
    auto operator<=>(const Lines&) const = default;
};

} // namespace rope
