#include "velloc/text/format/table_guard.h"

#include <algorithm>

namespace velloc::markdown {

namespace {

struct Line {
    size_t start { 0 };
    size_t end { 0 }; // before the line ending
    size_t next { 0 };
};

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        size_t next = end;
        if (next < text.size() && text[next] == '\r') {
            ++next;
        }
        if (next < text.size() && text[next] == '\n') {
            ++next;
        }
        lines.push_back({ start, end, next });
        start = next;
    }
    return lines;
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

} // namespace

GuardedText guard_tables(std::string_view text) {
    GuardedText guarded;
    if (text.find('|') == std::string_view::npos) {
        return guarded;
    }
    auto lines = split_lines(text);
    // Offsets in `text` before which a line feed goes.
    std::vector<size_t> cuts;
    for (size_t i = 1; i < lines.size(); ++i) {
        auto line = text.substr(lines[i].start, lines[i].end - lines[i].start);
        size_t columns = delimiter_columns(line);
        if (columns == 0 ||
            is_blank(text.substr(lines[i - 1].start, lines[i - 1].end - lines[i - 1].start))) {
            continue;
        }
        if (columns > max_table_columns) {
            cuts.push_back(lines[i].start);
            continue;
        }
        size_t cells = 2 * columns;
        size_t row = i + 1;
        while (row < lines.size() &&
               !is_blank(text.substr(lines[row].start, lines[row].end - lines[row].start))) {
            cells += columns;
            if (cells > max_table_cells) {
                cuts.push_back(lines[row].start);
                break;
            }
            ++row;
        }
        i = row;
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
    return guarded;
}

} // namespace velloc::markdown
