#pragma once

// A table block: rows of cells whose content is a paragraph, the column alignments, and the
// derived `TableData` (cell strings and the whole table as Markdown) built once on request.
// Row 0 is the header row; rows may hold different numbers of cells.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velloc/text/locked.h"
#include "velloc/text/paragraph.h"

namespace velloc {

struct TableCell {
    Paragraph paragraph;
    std::optional<Length> width;
};

struct TableRow {
    std::vector<TableCell> cells;
};

// Shared and immutable once built.
struct TableData {
    std::optional<Span> span;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::string markdown;
};

enum class ColumnAlignment : uint8_t { Left = 0, Center = 1, Right = 2 };

struct Table {
    std::optional<Span> span;
    std::vector<TableRow> rows;
    // One byte per column: 0 left or unspecified, 1 centre, 2 right. Missing columns are left.
    std::vector<uint8_t> alignments;
    CacheCell<TableData> cache;

    // Built on the first request and shared afterwards.
    std::shared_ptr<const TableData> cached_table_data() const;
    // The cell strings (trimmed plain text); `markdown` is left empty.
    TableData table_data() const;
    // The whole table as GitHub Flavored Markdown, with "|" in cells escaped.
    std::string to_markdown() const;

    // Markdown of the selected parts of the cells, or nothing when no cell has any.
    std::string selected_source() const;
    // One line per row with cells: the cells' texts (selected texts when `selected`) joined by
    // one space.
    std::string text_lines(bool selected) const;

    size_t column_count() const;
};

std::string table_selected_source(const Table& table);

} // namespace velloc
