/*
 * Writes a table as Markdown, as plain text lines or as separate cell strings. The full and the
 * selected Markdown go through one writer, `markdown_lines`, and differ only in the function that
 * gives a cell's text, so header width, separator and row layout agree in both. The cached data
 * joins the cell strings with the full Markdown; nothing here resets that cache when rows change.
 */
#include "velloc/text/table.h"

#include <algorithm>

#include "velloc/text/markdown_source.h"

namespace velloc {

namespace {

// The result is a view into the argument, so a caller passing a temporary has to copy or use it
// within the same expression, as the callers here do.
std::string_view trim(std::string_view text) {
    auto is_blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A table row is one line: line feeds become spaces, and so do the hard breaks the Markdown
// writer made of them.
std::string replace_line_feeds(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash and its line feed together give one space; a backslash before anything else
        // is kept.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else {
            out += text[i] == '\n' ? ' ' : text[i];
        }
    }
    return out;
}

std::string markdown_cell(const Paragraph& paragraph) {
    std::string cell = replace_line_feeds(trim(paragraph.to_markdown()));
    std::string escaped;
    for (char c : cell) {
        // A bare pipe would split the cell in two, so "a|b" is written as "a\|b".
        if (c == '|') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string table_line(const std::vector<std::string>& cells) {
    std::string line = "| ";
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            line += " | ";
        }
        line += cells[i];
    }
    return line + " |";
}

// The widest row's cell count. A Markdown table has as many columns as its header: the header
// and the separator are written that wide, or a body row's further cells would be dropped
// when the copy is read back (an HTML header cell may span several columns).
size_t column_count(const Table& table) {
    size_t columns = 0;
    for (const auto& row : table.rows) {
        columns = std::max(columns, row.cells.size());
    }
    return columns;
}

std::string separator_line(const Table& table) {
    std::vector<std::string> cells;
    size_t columns = column_count(table);
    for (size_t i = 0; i < columns; ++i) {
        // Columns past the end of `alignments` count as left, as does any value but 1 and 2: three
        // columns with alignments 1, 2 give "| :-: | --: | :-- |".
        uint8_t alignment = i < table.alignments.size() ? table.alignments[i] : 0;
        cells.push_back(alignment == 1 ? ":-:" : alignment == 2 ? "--:" : ":--");
    }
    return table_line(cells);
}

// Calls `cell_text` once per cell in row order. No line feed follows the last row, and a table
// without rows gives an empty string.
template<typename CellText> std::string markdown_lines(const Table& table, CellText&& cell_text) {
    std::string out;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        std::vector<std::string> cells;
        for (const auto& cell : table.rows[r].cells) {
            cells.push_back(cell_text(cell));
        }
        if (r > 0) {
            out += '\n';
        } else {
            // Pads only the header, with empty cells, up to the separator's width; body rows keep
            // their own length. The resize never cuts, as the widest row is at least as long as
            // this one.
            cells.resize(std::max(cells.size(), column_count(table)));
        }
        out += table_line(cells);
        if (r == 0) {
            out += '\n';
            out += separator_line(table);
        }
    }
    return out;
}

// Pipes are escaped here too: an unescaped one would end the cell when the copy is read back.
std::string selected_cell_source(const TableCell& cell) {
    // Trimming comes after the line feeds are replaced, so a hard break at either edge of the
    // selection vanishes too. A selection of blanks alone thus ends up empty, which
    // `Table::selected_source` relies on.
    std::string cell_source(trim(replace_line_feeds(cell.paragraph.selected_source())));
    std::string escaped;
    for (char c : cell_source) {
        if (c == '|') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

} // namespace

size_t Table::column_count() const {
    size_t count = 0;
    for (const auto& row : rows) {
        count = std::max(count, row.cells.size());
    }
    return count;
}

TableData Table::table_data() const {
    TableData data;
    data.span = span;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::string> cells;
        for (const auto& cell : rows[r].cells) {
            cells.emplace_back(trim(cell.paragraph.text()));
        }
        // Row 0 goes to the header, so `rows[1]` here becomes `data.rows[0]`. Short rows are not
        // padded.
        if (r == 0) {
            data.header = std::move(cells);
        } else {
            data.rows.push_back(std::move(cells));
        }
    }
    return data;
}

std::string Table::to_markdown() const {
    return markdown_lines(*this, [](const TableCell& cell) { return markdown_cell(cell.paragraph); });
}

std::shared_ptr<const TableData> Table::cached_table_data() const {
    if (auto data = cache.get()) {
        return data;
    }
    auto data = table_data();
    // `table_data` leaves the Markdown out, so it is filled in here, before the data becomes const
    // and is shared.
    data.markdown = to_markdown();
    auto shared = std::make_shared<const TableData>(std::move(data));
    cache.set(shared);
    return shared;
}

std::string Table::selected_source() const {
    bool any = false;
    for (const auto& row : rows) {
        for (const auto& cell : row.cells) {
            // Having a selection is not enough: if it held only blanks, the copy would be a grid
            // of pipes and dashes with no text. Once one cell has text, all cells are written, so
            // the selected parts stay in their columns.
            if (cell.paragraph.has_selection() && !selected_cell_source(cell).empty()) {
                any = true;
            }
        }
    }
    if (!any) {
        return {};
    }
    return markdown_lines(*this, [](const TableCell& cell) { return selected_cell_source(cell); });
}

std::string Table::text_lines(bool selected) const {
    std::string out;
    for (const auto& row : rows) {
        if (row.cells.empty()) {
            continue;
        }
        for (size_t i = 0; i < row.cells.size(); ++i) {
            // An empty cell still gets its separator, so "a", "" and "b" give "a", two spaces and
            // "b". Cell texts are not trimmed here, unlike in `table_data`.
            if (i > 0) {
                out += ' ';
            }
            const auto& paragraph = row.cells[i].paragraph;
            out += selected ? paragraph.selected_text() : paragraph.text();
        }
        out += '\n';
    }
    return out;
}

std::string table_selected_source(const Table& table) {
    return table.selected_source();
}

} // namespace velloc
