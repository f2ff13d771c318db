#pragma once

// cmark-gfm's table extension takes time that grows faster than the table (a 1,000-column
// header over 1,000 rows takes most of a minute). Before a text reaches the parser, tables
// whose size is above a bound are cut by a blank line: columns past the bound keep the table
// from forming at all, rows past it end the table and read as a paragraph of text. The blank
// lines exist only in the parser's copy; their offsets let positions be mapped back.

#include <string>
#include <string_view>
#include <vector>

namespace velloc::markdown {

constexpr size_t max_table_columns = 128;
constexpr size_t max_table_cells = 16384;

struct GuardedText {
    // The text with blank lines inserted; empty when nothing was inserted.
    std::string text;
    // Offsets in `text` of each inserted line feed, ascending.
    std::vector<size_t> inserted;
};

GuardedText guard_tables(std::string_view text);

} // namespace velloc::markdown
