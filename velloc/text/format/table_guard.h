#pragma once

// cmark-gfm's table extension fills every row up to the header's width, so a wide header over
// many short rows costs work out of proportion to the text (a 1,000-cell header over 1,000
// one-cell rows takes most of a minute). Before a text reaches the parser, a table whose rows
// leave out more cells than a bound is cut by a blank line before the row that passes it; the rows
// after the cut read as a paragraph that the parser's caller folds back into the table as one
// "…" row (`CutTables`). The blank lines exist only in the parser's copy; their offsets let
// positions be mapped back.

#include <string>
#include <string_view>
#include <vector>

#include "velloc/text/format/markdown_tree.h"

namespace velloc::markdown {

// Cells the rows of one table leave out, which the parser and the importer fill: some tens of
// milliseconds. Tables whose rows are full are never cut.
constexpr size_t max_missing_cells = 40'000;

struct GuardedText {
    // The text with blank lines inserted; empty when nothing was inserted.
    std::string text;
    // Offsets in `text` of each inserted line feed, ascending.
    std::vector<size_t> inserted;
    // Offsets in the original text of the first row cut from each table, ascending.
    std::vector<size_t> cuts;
};

GuardedText guard_tables(std::string_view text);

// When `paragraph` is what a cut left of the table `table` (its start is at one of `cuts`,
// document offsets), folds it into the table as a last row of one "…" cell, the table's
// position then covering the cut rows too, and returns true.
bool absorb_cut_rows(Node& table, const Node& paragraph, const std::vector<size_t>& cuts);

} // namespace velloc::markdown
