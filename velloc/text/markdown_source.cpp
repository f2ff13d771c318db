#include "velloc/text/markdown_source.h"

#include <algorithm>

#include <fmt/format.h>

namespace velloc {

namespace {

bool is_ascii_punctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters that are markup wherever they stand. "|" is left to the table writer, which
// escapes every pipe of a cell itself.
bool always_escaped(char c) {
    switch (c) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '[':
    case ']':
    case '<':
    case '~':
    case '$':
    case '&':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

// Characters that open a block when they start a line.
bool line_start_escaped(char c) {
    return c == '#' || c == '>' || c == '+' || c == '-' || c == '=' || c == ':';
}

// Whether the last line of `out` is one to nine digits, which "." or ")" would make a list marker.
bool after_digits_alone(std::string_view out) {
    size_t start = out.find_last_of('\n');
    start = start == std::string_view::npos ? 0 : start + 1;
    auto line = out.substr(start);
    return !line.empty() && line.size() <= 9 &&
           std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return out;
}

// Writes `text` so that it reads back as the same characters. Line feeds become hard breaks;
// blanks at a line's edges, which Markdown would drop, are written as character references.
void append_escaped(std::string& out, std::string_view text) {
    bool line_start = true;
    bool after_break = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            // A break that ends the text may end a block or a wrapper, where a backslash break
            // would read as a backslash.
            out += i + 1 < text.size() ? "\\\n" : "<br>";
            line_start = true;
            after_break = true;
            continue;
        }
        if (i == 0 && (c == '.' || c == ')') && after_digits_alone(out)) {
            // Digits written just before start an ordered list marker with this.
            out += '\\';
            out += c;
            line_start = false;
            continue;
        }
        if (c == '\r') {
            continue;
        }
        bool before_break = i + 1 < text.size() && text[i + 1] == '\n';
        if ((c == ' ' || c == '\t') && ((line_start && after_break) || before_break)) {
            out += c == ' ' ? "&#32;" : "&#9;";
            line_start = false;
            continue;
        }
        // The parser reads an autolink literal ("www.", "http://") straight from the source,
        // where an escape inside it would show as a backslash: its start is escaped so that
        // none begins.
        bool autolink_start = (c == '.' && i >= 3 && ascii_lower(text.substr(i - 3, 3)) == "www") ||
                              (c == ':' && text.substr(i + 1).starts_with("//"));
        if (always_escaped(c) || autolink_start || (line_start && line_start_escaped(c))) {
            out += '\\';
            out += c;
        } else if (c >= '0' && c <= '9' && line_start) {
            // "1." or "1)" at a line start would begin an ordered list.
            size_t end = i;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                ++end;
            }
            out.append(text.substr(i, end - i));
            if (end < text.size() && (text[end] == '.' || text[end] == ')')) {
                out += '\\';
                out += text[end];
                ++end;
            }
            i = end - 1;
        } else {
            out += c;
        }
        line_start = false;
    }
}

// A code span with more backquotes than the code contains; padded when the code would
// otherwise lose or merge an edge character.
std::string code_span(std::string_view code) {
    size_t longest = 0;
    size_t run = 0;
    for (char c : code) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    std::string fence(longest + 1, '`');
    bool all_spaces = std::all_of(code.begin(), code.end(), [](char c) { return c == ' '; });
    bool pad = !code.empty() && (code.front() == '`' || code.back() == '`' ||
                                 (code.front() == ' ' && code.back() == ' ' && !all_spaces));
    std::string out = fence;
    if (pad) {
        out += ' ';
    }
    out += code;
    if (pad) {
        out += ' ';
    }
    out += fence;
    return out;
}

// Code over several lines: a code span cannot hold a line break (read back, a line end is a
// space and a blank line ends the paragraph), so each line is a span of its own and the lines
// are parted by hard breaks, as `append_escaped` writes them.
std::string code_spans(std::string_view code) {
    std::string out;
    size_t start = 0;
    while (true) {
        size_t end = code.find('\n', start);
        auto line = code.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty()) {
            out += code_span(line);
        }
        if (end == std::string_view::npos) {
            return out;
        }
        out += end + 1 < code.size() ? "\\\n" : "<br>";
        start = end + 1;
    }
}

std::string link_destination(std::string_view url) {
    bool needs_brackets = url.empty() || std::any_of(url.begin(), url.end(), [](char c) {
                              return c == ' ' || c == '(' || c == ')' || c == '<' || c == '>' || c == '\n';
                          });
    std::string out;
    if (needs_brackets) {
        out += '<';
    }
    for (char c : url) {
        if (c == '<' || c == '>' || c == '\\' || (!needs_brackets && (c == '(' || c == ')'))) {
            out += '\\';
        }
        out += c == '\n' ? ' ' : c;
    }
    if (needs_brackets) {
        out += '>';
    }
    return out;
}

std::string link_title(std::string_view title) {
    std::string out = "\"";
    for (char c : title) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

// Emphasis delimiters open and close only next to a word character; other inner edges get the
// HTML form, which the importer pairs too.
bool delimiters_hold(std::string_view inner) {
    auto word_edge = [](char c) {
        return !is_space(c) && (!is_ascii_punctuation(c) || c == '*' || c == '~');
    };
    if (inner.empty() || !word_edge(inner.front()) || !word_edge(inner.back())) {
        return false;
    }
    // An escaped "*" or "~" at the end is punctuation, not a nested wrapper's delimiter.
    size_t slashes = 0;
    for (size_t i = inner.size() - 1; i > 0 && inner[i - 1] == '\\'; --i) {
        ++slashes;
    }
    return slashes % 2 == 0;
}

// Appending piece by piece: g++ 12 warns falsely on chains of string "+" at -O3.
template<typename... Parts> std::string concat(const Parts&... parts) {
    std::string out;
    (out.append(parts), ...);
    return out;
}

// Whether `out` ends with `c` written as markup, not escaped.
bool ends_with_markup(std::string_view out, char c) {
    if (out.empty() || out.back() != c) {
        return false;
    }
    size_t slashes = 0;
    for (size_t i = out.size() - 1; i > 0 && out[i - 1] == '\\'; --i) {
        ++slashes;
    }
    return slashes % 2 == 0;
}

// `written_before` is what comes before the wrapper: a delimiter run there would merge with the
// wrapper's own and pair differently.
std::string wrap(const TextMark& mark, std::string inner, std::string_view written_before) {
    if (mark.code) {
        return inner;
    }
    if (mark.link) {
        std::string out = concat(std::string_view("["), inner, std::string_view("]("),
                                 link_destination(mark.link->url.view()));
        if (mark.link->title) {
            out.append(" ").append(link_title(mark.link->title->view()));
        }
        return out.append(")");
    }
    if (mark.highlight) {
        // "==" is no Markdown the importer reads; the HTML element keeps the text as it is.
        return concat(std::string_view("<mark>"), inner, std::string_view("</mark>"));
    }
    if (mark.underline) {
        return concat(std::string_view("<u>"), inner, std::string_view("</u>"));
    }
    // White space at the inner edges would keep the delimiters from closing: move it out.
    size_t lead = 0;
    while (lead < inner.size() && (inner[lead] == ' ' || inner[lead] == '\t')) {
        ++lead;
    }
    size_t trail = inner.size();
    while (trail > lead && (inner[trail - 1] == ' ' || inner[trail - 1] == '\t')) {
        --trail;
    }
    std::string before = inner.substr(0, lead);
    std::string after = inner.substr(trail);
    std::string core = inner.substr(lead, trail - lead);
    if (core.empty()) {
        return inner;
    }
    bool plain = delimiters_hold(core);
    if (mark.strikethrough ? ends_with_markup(written_before, '~') : ends_with_markup(written_before, '*')) {
        plain = false;
    }
    const char* open = "";
    const char* close = "";
    if (mark.strikethrough) {
        open = plain ? "~~" : "<s>";
        close = plain ? "~~" : "</s>";
    } else if (mark.bold) {
        open = plain ? "**" : "<b>";
        close = plain ? "**" : "</b>";
    } else if (mark.italic) {
        open = plain ? "*" : "<i>";
        close = plain ? "*" : "</i>";
    }
    return concat(before, std::string_view(open), core, std::string_view(close), after);
}

// Appends written Markdown; a "!" just before a link would make it an image.
void append_piece(std::string& out, std::string_view piece) {
    if (piece.starts_with('[') && ends_with_markup(out, '!')) {
        out.insert(out.size() - 1, "\\");
    }
    out += piece;
}

void write_entries(const std::vector<MarkdownSource::Entry>& entries, size_t begin, size_t end, bool in_code,
                   std::string& out) {
    size_t position = begin;
    while (position < end) {
        const auto& entry = entries[position];
        // Inside a code span no other mark can be written: its text stands as it is.
        if (entry.marks.empty() || in_code) {
            if (entry.verbatim || in_code) {
                append_piece(out, entry.text);
            } else {
                append_escaped(out, entry.text);
            }
            ++position;
            continue;
        }
        size_t best_count = 0;
        const TextMark* best = nullptr;
        for (const auto& mark : entry.marks) {
            size_t count = 0;
            while (position + count < end) {
                const auto& marks = entries[position + count].marks;
                if (std::find(marks.begin(), marks.end(), mark) == marks.end()) {
                    break;
                }
                ++count;
            }
            if (count > best_count) {
                best_count = count;
                best = &mark;
            }
        }
        TextMark chosen = *best;
        std::vector<MarkdownSource::Entry> inner(entries.begin() + position,
                                                 entries.begin() + position + best_count);
        for (auto& e : inner) {
            std::erase(e.marks, chosen);
        }
        std::string inner_text;
        write_entries(inner, 0, inner.size(), in_code || chosen.code, inner_text);
        if (!inner_text.empty()) {
            std::string wrapped =
                chosen.code && !in_code ? code_spans(inner_text) : wrap(chosen, std::move(inner_text), out);
            append_piece(out, wrapped);
        }
        position += best_count;
    }
}

} // namespace

std::vector<TextMark> single_purpose_marks(const TextMark& mark) {
    std::vector<TextMark> marks;
    if (mark.link) {
        marks.push_back(TextMark { .link = mark.link });
    }
    if (mark.highlight) {
        marks.push_back(TextMark { .highlight = mark.highlight });
    }
    if (mark.underline) {
        marks.push_back(TextMark { .underline = true });
    }
    if (mark.strikethrough) {
        marks.push_back(TextMark { .strikethrough = true });
    }
    if (mark.bold) {
        marks.push_back(TextMark { .bold = true });
    }
    if (mark.italic) {
        marks.push_back(TextMark { .italic = true });
    }
    if (mark.code) {
        marks.push_back(TextMark { .code = true });
    }
    return marks;
}

std::string breaks_as_html(std::string_view markdown) {
    std::string out;
    out.reserve(markdown.size());
    for (char c : markdown) {
        if (c == '\n' && ends_with_markup(out, '\\')) {
            out.pop_back();
            out += "<br>";
        } else {
            out += c;
        }
    }
    return out;
}

std::string escape_markdown_text(std::string_view text) {
    std::string out;
    append_escaped(out, text);
    return out;
}

void MarkdownSource::push_marked(std::string_view text, const TextMark& mark) {
    if (text.empty()) {
        return;
    }
    m_entries.push_back({ std::string(text), single_purpose_marks(mark), false });
}

void MarkdownSource::push_text(std::string_view text, const std::vector<MarkedRange>& marks, size_t start,
                               size_t end) {
    start = std::min(start, text.size());
    end = std::min(end, text.size());
    if (start >= end) {
        return;
    }
    // Marks may overlap (an importer adds a whole-text mark after partial ones): cut the range
    // at every mark boundary and give each piece all the marks covering it, so that every byte
    // is written once.
    std::vector<size_t> cuts { start, end };
    for (const auto& [range, mark] : marks) {
        for (size_t at : { range.start, range.end }) {
            if (at > start && at < end) {
                cuts.push_back(at);
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        size_t piece_start = cuts[i];
        size_t piece_end = cuts[i + 1];
        std::vector<TextMark> piece_marks;
        for (const auto& [range, mark] : marks) {
            if (range.start <= piece_start && range.end >= piece_end) {
                for (auto& single : single_purpose_marks(mark)) {
                    if (std::find(piece_marks.begin(), piece_marks.end(), single) == piece_marks.end()) {
                        piece_marks.push_back(std::move(single));
                    }
                }
            }
        }
        // Keep the wrapper order of a single mark when several marks stack.
        TextMark united;
        for (const auto& single : piece_marks) {
            united.bold |= single.bold;
            united.italic |= single.italic;
            united.strikethrough |= single.strikethrough;
            united.underline |= single.underline;
            united.code |= single.code;
            if (single.highlight) {
                united.highlight = single.highlight;
            }
            if (single.link) {
                united.link = single.link;
            }
        }
        push_marked(text.substr(piece_start, piece_end - piece_start), united);
    }
}

void MarkdownSource::push_object(const InlineNode& node) {
    TextMark united;
    for (const auto& [range, mark] : node.marks) {
        united.bold |= mark.bold;
        united.italic |= mark.italic;
        united.strikethrough |= mark.strikethrough;
        united.underline |= mark.underline;
        united.code |= mark.code;
        if (mark.highlight) {
            united.highlight = mark.highlight;
        }
        if (mark.link) {
            united.link = mark.link;
        }
    }
    auto markdown = node.custom() ? node.custom()->to_markdown() : node.text.str();
    if (markdown.empty()) {
        return;
    }
    m_entries.push_back({ std::move(markdown), single_purpose_marks(united), true });
}

void MarkdownSource::push_verbatim(std::string_view markdown) {
    if (!markdown.empty()) {
        m_entries.push_back({ std::string(markdown), {}, true });
    }
}

std::string MarkdownSource::finish() const {
    std::string out;
    write_entries(m_entries, 0, m_entries.size(), false, out);
    // Markdown drops blanks at a paragraph's edges; references keep them.
    auto blank_reference = [](char c) { return std::string(c == ' ' ? "&#32;" : "&#9;"); };
    size_t lead = 0;
    while (lead < out.size() && (out[lead] == ' ' || out[lead] == '\t')) {
        ++lead;
    }
    size_t trail = out.size();
    while (trail > lead && (out[trail - 1] == ' ' || out[trail - 1] == '\t')) {
        --trail;
    }
    if (lead == 0 && trail == out.size()) {
        return out;
    }
    std::string edged;
    for (size_t i = 0; i < lead; ++i) {
        edged += blank_reference(out[i]);
    }
    edged.append(out, lead, trail - lead);
    for (size_t i = trail; i < out.size(); ++i) {
        edged += blank_reference(out[i]);
    }
    return edged;
}

} // namespace velloc

namespace velloc::node {

std::string image_markdown(const ImageNode& image) {
    std::string out = "![";
    if (image.alt) {
        append_escaped(out, image.alt->view());
    }
    out.append("](").append(link_destination(image.url.view()));
    if (image.title) {
        out.append(" ").append(link_title(image.title->view()));
    }
    return out.append(")");
}

} // namespace velloc::node
