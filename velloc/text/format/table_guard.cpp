#include "velloc/text/format/table_guard.h"

#include <algorithm>
#include <cstring>

namespace velloc::markdown {

namespace {

struct Line {
    size_t start { 0 };
    size_t end { 0 }; // before the line ending
    size_t next { 0 };
};

// The line starting at `start`. Without carriage returns in the text, line feeds are found with
// memchr; documents are mostly such.
Line line_at(std::string_view text, size_t start, bool has_cr) {
    size_t end = start;
    if (!has_cr) {
        const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
        end = feed ? size_t(static_cast<const char*>(feed) - text.data()) : text.size();
    } else {
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
    }
    size_t next = end;
    if (next < text.size() && text[next] == '\r') {
        ++next;
    }
    if (next < text.size() && text[next] == '\n') {
        ++next;
    }
    return { start, end, next };
}

bool is_blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The number of columns of a delimiter row ("| :-- | --: |"), or 0 when the line is none.
size_t delimiter_columns(std::string_view line) {
    bool dash = false;
    bool pipe = false;
    for (char c : line) {
        if (c == '-') {
            dash = true;
        } else if (c == '|') {
            pipe = true;
        } else if (c != ':' && c != ' ' && c != '\t') {
            return 0;
        }
    }
    if (!dash || !pipe) {
        return 0;
    }
    auto first = line.find_first_not_of(" \t");
    auto last = line.find_last_not_of(" \t");
    auto trimmed = line.substr(first, last - first + 1);
    if (trimmed.front() == '|') {
        trimmed.remove_prefix(1);
    }
    if (!trimmed.empty() && trimmed.back() == '|') {
        trimmed.remove_suffix(1);
    }
    return size_t(std::count(trimmed.begin(), trimmed.end(), '|')) + 1;
}

// The cells a row writes: its unescaped pipes, less a leading and a trailing one, plus one.
size_t row_cells(std::string_view line) {
    auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return 0;
    }
    auto last = line.find_last_not_of(" \t");
    auto trimmed = line.substr(first, last - first + 1);
    size_t pipes = 0;
    for (size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == '\\') {
            ++i;
        } else if (trimmed[i] == '|') {
            ++pipes;
        }
    }
    if (trimmed.front() == '|') {
        --pipes;
    }
    if (trimmed.size() > 1 && trimmed.back() == '|' && trimmed[trimmed.size() - 2] != '\\') {
        --pipes;
    }
    return pipes + 1;
}

} // namespace

GuardedText guard_tables(std::string_view text) {
    GuardedText guarded;
    if (text.find('|') == std::string_view::npos) {
        return guarded;
    }
    bool has_cr = text.find('\r') != std::string_view::npos;
    auto content = [&](const Line& line) { return text.substr(line.start, line.end - line.start); };
    // Offsets in `text` before which a line feed goes.
    std::vector<size_t> cuts;
    // Lines are walked one after another, each looked at with the line before it.
    Line previous = line_at(text, 0, has_cr);
    while (previous.next < text.size()) {
        Line line = line_at(text, previous.next, has_cr);
        size_t columns = delimiter_columns(content(line));
        if (columns == 0 || is_blank(content(previous))) {
            previous = line;
            continue;
        }
        // The parser fills every row to the header's width: the cells a row leaves out cost
        // work that its text does not account for. Full rows cost no more than their text.
        size_t missing = 0;
        if (line.next >= text.size()) {
            break;
        }
        Line row = line_at(text, line.next, has_cr);
        while (!is_blank(content(row))) {
            missing += columns - std::min(columns, row_cells(content(row)));
            if (missing > max_missing_cells) {
                cuts.push_back(row.start);
                break;
            }
            if (row.next >= text.size()) {
                break;
            }
            row = line_at(text, row.next, has_cr);
        }
        // The line after the table's last row is looked at next, after that row.
        previous = row;
    }
    if (cuts.empty()) {
        return guarded;
    }
    guarded.text.reserve(text.size() + cuts.size());
    size_t copied = 0;
    for (size_t cut : cuts) {
        guarded.text.append(text.substr(copied, cut - copied));
        guarded.inserted.push_back(guarded.text.size());
        guarded.text += '\n';
        copied = cut;
    }
    guarded.text.append(text.substr(copied));
    guarded.cuts = std::move(cuts);
    return guarded;
}

bool absorb_cut_rows(Node& table, const Node& paragraph, const std::vector<size_t>& cuts) {
    if (table.kind != NodeKind::Table || paragraph.kind != NodeKind::Paragraph || !table.position ||
        !paragraph.position) {
        return false;
    }
    size_t start = paragraph.position->start.offset;
    // The paragraph starts after the row's indentation, at most three spaces.
    auto cut = std::upper_bound(cuts.begin(), cuts.end(), start);
    if (cut == cuts.begin() || start - *std::prev(cut) > 3 || *std::prev(cut) < table.position->end.offset) {
        return false;
    }
    Node text;
    text.kind = NodeKind::Text;
    text.value = "…";
    Node cell;
    cell.kind = NodeKind::TableCell;
    cell.children.push_back(std::move(text));
    Node row;
    row.kind = NodeKind::TableRow;
    row.children.push_back(std::move(cell));
    table.children.push_back(std::move(row));
    table.position->end = paragraph.position->end;
    return true;
}

} // namespace velloc::markdown
