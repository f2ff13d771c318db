#include "velloc/text/format/markdown_definitions.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "velloc/text/format/markdown_parser.h"

namespace velloc::markdown {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// One past the line ending at `at` (which must be one), or `at` when there is none.
size_t skip_line_end(std::string_view text, size_t at) {
    if (at < text.size() && text[at] == '\r') {
        ++at;
        if (at < text.size() && text[at] == '\n') {
            ++at;
        }
    } else if (at < text.size() && text[at] == '\n') {
        ++at;
    }
    return at;
}

size_t line_end(std::string_view text, size_t at) {
    while (at < text.size() && !is_line_end(text[at])) {
        ++at;
    }
    return at;
}

size_t skip_spaces(std::string_view text, size_t at) {
    while (at < text.size() && is_space(text[at])) {
        ++at;
    }
    return at;
}

bool is_blank_line(std::string_view text, size_t at) {
    at = skip_spaces(text, at);
    return at >= text.size() || is_line_end(text[at]);
}

// Skips spaces and at most one line ending, which must not start a blank line.
std::optional<size_t> skip_space_and_one_line_end(std::string_view text, size_t at, bool& crossed) {
    at = skip_spaces(text, at);
    crossed = false;
    if (at < text.size() && is_line_end(text[at])) {
        at = skip_line_end(text, at);
        if (is_blank_line(text, at)) {
            return std::nullopt;
        }
        crossed = true;
        at = skip_spaces(text, at);
    }
    return at;
}

std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && std::ispunct(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// "[label]" starting at `at`: one past its "]", or none. Brackets inside must be escaped and a
// blank line ends the attempt.
std::optional<size_t> label_end(std::string_view text, size_t at) {
    if (at >= text.size() || text[at] != '[') {
        return std::nullopt;
    }
    for (size_t i = at + 1; i < text.size() && i - at <= 1000; ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            ++i;
        } else if (c == '[') {
            return std::nullopt;
        } else if (c == ']') {
            return i + 1;
        } else if (is_line_end(c) && is_blank_line(text, skip_line_end(text, i))) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A destination at `at`: "<…>" on one line, or a run without spaces or control characters
// whose parentheses balance. Returns its end and its text.
std::optional<std::pair<size_t, std::string>> destination(std::string_view text, size_t at) {
    if (at >= text.size()) {
        return std::nullopt;
    }
    if (text[at] == '<') {
        for (size_t i = at + 1; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\\' && i + 1 < text.size()) {
                ++i;
            } else if (c == '<' || is_line_end(c)) {
                return std::nullopt;
            } else if (c == '>') {
                return std::pair { i + 1, unescape(text.substr(at + 1, i - at - 1)) };
            }
        }
        return std::nullopt;
    }
    size_t depth = 0;
    size_t i = at;
    for (; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c <= ' ' || c == 0x7f) {
            break;
        }
        if (c == '\\' && i + 1 < text.size() && std::ispunct(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                break;
            }
            --depth;
        }
    }
    if (i == at || depth != 0) {
        return std::nullopt;
    }
    return std::pair { i, unescape(text.substr(at, i - at)) };
}

// A title at `at` in double quotes, single quotes or parentheses, possibly over several lines
// but no blank one. Returns its end and its text.
std::optional<std::pair<size_t, std::string>> title(std::string_view text, size_t at) {
    if (at >= text.size()) {
        return std::nullopt;
    }
    char open = text[at];
    if (open != '"' && open != '\'' && open != '(') {
        return std::nullopt;
    }
    char close = open == '(' ? ')' : open;
    for (size_t i = at + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            ++i;
        } else if (c == close) {
            return std::pair { i + 1, unescape(text.substr(at + 1, i - at - 1)) };
        } else if (open == '(' && c == '(') {
            return std::nullopt;
        } else if (is_line_end(c) && is_blank_line(text, skip_line_end(text, i))) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Where a definition may start on the line at `at`: after at most three spaces.
std::optional<size_t> definition_start(std::string_view text, size_t at) {
    size_t indent = 0;
    while (at + indent < text.size() && indent < 3 && text[at + indent] == ' ') {
        ++indent;
    }
    at += indent;
    if (at >= text.size() || text[at] != '[') {
        return std::nullopt;
    }
    return at;
}

std::optional<FoundDefinition> link_definition(std::string_view text, size_t line_start) {
    auto start = definition_start(text, line_start);
    if (!start || text.substr(*start).starts_with("[^")) {
        return std::nullopt;
    }
    auto label_stop = label_end(text, *start);
    if (!label_stop || *label_stop >= text.size() || text[*label_stop] != ':') {
        return std::nullopt;
    }
    auto label = text.substr(*start + 1, *label_stop - *start - 2);
    if (std::all_of(label.begin(), label.end(), [](char c) { return is_space(c) || is_line_end(c); })) {
        return std::nullopt;
    }
    bool crossed = false;
    auto at = skip_space_and_one_line_end(text, *label_stop + 1, crossed);
    if (!at) {
        return std::nullopt;
    }
    auto url = destination(text, *at);
    if (!url) {
        return std::nullopt;
    }
    size_t after_url = url->first;
    Node node;
    node.kind = NodeKind::Definition;
    auto& details = node.details();
    details.label = unescape(label);
    details.identifier = normalize_label(label);
    details.url = std::move(url->second);
    // A title must be parted from the destination by white space and followed by nothing but
    // white space on its line; failing that, the definition may still end after the destination.
    size_t url_line_end = skip_spaces(text, after_url);
    bool url_ends_line = url_line_end >= text.size() || is_line_end(text[url_line_end]);
    if (auto title_at = skip_space_and_one_line_end(text, after_url, crossed);
        title_at && *title_at > after_url) {
        if (auto found = title(text, *title_at)) {
            size_t rest = skip_spaces(text, found->first);
            if (rest >= text.size() || is_line_end(text[rest])) {
                details.title = std::move(found->second);
                return FoundDefinition { line_start, found->first, std::move(node) };
            }
        }
    }
    if (!url_ends_line) {
        return std::nullopt;
    }
    return FoundDefinition { line_start, after_url, std::move(node) };
}

bool starts_definition(std::string_view text, size_t line_start) {
    auto start = definition_start(text, line_start);
    if (!start) {
        return false;
    }
    auto stop = label_end(text, *start);
    return stop && *stop < text.size() && text[*stop] == ':';
}

// How many footnote contents are being parsed around the current one. A note's content is
// parsed as a document of its own, in which unreferenced notes are found again and parsed in
// turn: thousands of nested "[^a]: " would recurse that deep and parse the rest of the text at
// every level. Only the outermost note's content is shown (a note inside a note maps to no text),
// so past the second level a note keeps its content as one text.
thread_local size_t footnote_nesting = 0;
constexpr size_t max_footnote_nesting = 2;

// The content of a note nested past the bound: one paragraph of its text, without positions.
std::vector<Node> unparsed_content(std::string content) {
    Node text;
    text.kind = NodeKind::Text;
    text.value = std::move(content);
    Node paragraph;
    paragraph.kind = NodeKind::Paragraph;
    paragraph.children.push_back(std::move(text));
    std::vector<Node> children;
    children.push_back(std::move(paragraph));
    return children;
}

// "[^label]: text" and its following lines up to the next definition.
std::optional<FoundDefinition> footnote_definition(std::string_view text, size_t line_start,
                                                   ParsedFootnotes* cache) {
    auto start = definition_start(text, line_start);
    if (!start || !text.substr(*start).starts_with("[^")) {
        return std::nullopt;
    }
    size_t close = *start + 2;
    while (close < text.size() && text[close] != ']' && !is_line_end(text[close])) {
        ++close;
    }
    if (close >= text.size() || text[close] != ']' || close == *start + 2 || close + 1 >= text.size() ||
        text[close + 1] != ':') {
        return std::nullopt;
    }
    std::string content;
    size_t at = skip_spaces(text, close + 2);
    size_t end = at;
    while (true) {
        size_t stop = line_end(text, at);
        content.append(text.substr(at, stop - at));
        if (stop > at) {
            end = stop;
        }
        size_t next = skip_line_end(text, stop);
        if (next >= text.size() || next == stop || starts_definition(text, next)) {
            break;
        }
        content += '\n';
        // Continuation lines are indented by up to four spaces.
        at = next;
        for (size_t n = 0; n < 4 && at < text.size() && text[at] == ' '; ++n) {
            ++at;
        }
    }
    Node node;
    node.kind = NodeKind::FootnoteDefinition;
    node.details().identifier = normalize_label(text.substr(*start + 2, close - *start - 2));
    node.details().label = node.details().identifier;
    if (footnote_nesting >= max_footnote_nesting) {
        node.children = unparsed_content(std::move(content));
        return FoundDefinition { line_start, end, std::move(node) };
    }
    struct Nested {
        Nested() { ++footnote_nesting; }
        ~Nested() { --footnote_nesting; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
    };
    std::pair<size_t, std::string> key;
    if (cache) {
        key = { footnote_nesting, content };
        if (auto known = cache->find(key); known != cache->end()) {
            node.children = known->second;
            return FoundDefinition { line_start, end, std::move(node) };
        }
    }
    auto parsed = [&] {
        Nested nested;
        return parse_tree(content, ParserOptions {});
    }();
    if (parsed) {
        node.children = std::move(parsed->children);
        // The content was read without its indentation, so its positions are not the document's.
        std::vector<Node*> stack;
        for (auto& child : node.children) {
            stack.push_back(&child);
        }
        while (!stack.empty()) {
            Node* child = stack.back();
            stack.pop_back();
            child->position.reset();
            for (auto& inner : child->children) {
                stack.push_back(&inner);
            }
        }
    }
    if (cache) {
        cache->emplace(std::move(key), node.children);
    }
    return FoundDefinition { line_start, end, std::move(node) };
}

// A text made of lines of the document with the markers of their containers taken off, and
// where each line came from.
struct StrippedText {
    std::string text;
    // (offset in `text`, document offset) of each line's first kept byte.
    std::vector<std::pair<size_t, size_t>> lines;

    size_t document_offset(size_t offset) const {
        auto line = std::upper_bound(lines.begin(), lines.end(), std::pair { offset, SIZE_MAX });
        if (line == lines.begin()) {
            return offset;
        }
        --line;
        return line->second + (offset - line->first);
    }
};

// The container markers a line of a nested block begins with.
struct Marker {
    bool quote { false };
    // A list item: the width of its marker and the spaces after it, and where its first line
    // starts in the document.
    size_t width { 0 };
    size_t first_line { 0 };
};

size_t strip_markers(std::string_view document, size_t line_start, const std::vector<Marker>& markers) {
    size_t at = line_start;
    for (const auto& marker : markers) {
        if (marker.quote) {
            size_t i = at;
            for (size_t n = 0; n < 3 && i < document.size() && document[i] == ' '; ++n) {
                ++i;
            }
            if (i < document.size() && document[i] == '>') {
                at = i + 1;
                if (at < document.size() && document[at] == ' ') {
                    ++at;
                }
            }
        } else if (line_start == marker.first_line) {
            at = std::min(at + marker.width, line_end(document, at));
        } else {
            for (size_t n = 0; n < marker.width && at < document.size() && document[at] == ' '; ++n) {
                ++at;
            }
        }
    }
    return at;
}

size_t line_start_of(std::string_view document, size_t offset) {
    while (offset > 0 && !is_line_end(document[offset - 1])) {
        --offset;
    }
    return offset;
}

void restore_in(Node& container, std::string_view document, std::vector<Marker>& markers,
                const std::function<Point(size_t)>& point_at) {
    if (!container.position) {
        return;
    }
    bool is_item = container.kind == NodeKind::ListItem;
    bool opens = container.kind == NodeKind::Blockquote || is_item;
    if (opens) {
        Marker marker;
        marker.quote = !is_item;
        if (is_item) {
            size_t start = container.position->start.offset;
            marker.first_line = line_start_of(document, start);
            // Widths count from where the enclosing markers end on the item's first line.
            size_t kept = std::min(strip_markers(document, marker.first_line, markers), start);
            marker.width = start - kept + 2;
            if (!container.children.empty() && container.children.front().position &&
                container.children.front().position->start.line == container.position->start.line) {
                marker.width = container.children.front().position->start.offset - kept;
            }
        }
        markers.push_back(marker);
    }
    for (auto& child : container.children) {
        if (child.kind == NodeKind::Blockquote || child.kind == NodeKind::List ||
            child.kind == NodeKind::ListItem) {
            restore_in(child, document, markers, point_at);
        }
    }
    if (opens) {
        // The gaps between the children, each read as lines without their markers.
        std::vector<std::pair<size_t, Node>> found;
        size_t from = container.position->start.offset;
        size_t end = std::min(container.position->end.offset, document.size());
        for (size_t i = 0; i <= container.children.size(); ++i) {
            size_t to = end;
            if (i < container.children.size()) {
                const auto& child = container.children[i];
                if (!child.position) {
                    continue;
                }
                to = std::min(child.position->start.offset, end);
            }
            if (from < to) {
                StrippedText stripped;
                size_t line = line_start_of(document, from);
                if (line < from && from != container.position->start.offset) {
                    // The rest of a child's last line is not ours.
                    line = skip_line_end(document, line_end(document, from));
                }
                // Every definition has a colon: lines without one need no stripping.
                if (line >= to || document.substr(line, to - line).find(':') == std::string_view::npos) {
                    line = to;
                }
                while (line < to) {
                    size_t kept = std::min(strip_markers(document, line, markers), to);
                    size_t stop = std::min(line_end(document, kept), to);
                    stripped.lines.emplace_back(stripped.text.size(), kept);
                    stripped.text.append(document.substr(kept, stop - kept));
                    stripped.text += '\n';
                    line = skip_line_end(document, stop);
                    if (line == stop) {
                        break;
                    }
                }
                for (auto& definition : find_definitions(stripped.text)) {
                    definition.node.position =
                        Position { point_at(stripped.document_offset(definition.start)),
                                   point_at(stripped.document_offset(definition.end)) };
                    found.emplace_back(i, std::move(definition.node));
                }
            }
            if (i < container.children.size() && container.children[i].position) {
                from = std::max(from, container.children[i].position->end.offset);
            }
        }
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            container.children.insert(container.children.begin() + std::ptrdiff_t(it->first),
                                      std::move(it->second));
        }
        markers.pop_back();
    }
}

} // namespace

LeadingDefinitions paragraph_definitions(std::string_view document, size_t start, size_t end,
                                         const std::function<Point(size_t)>& point_at) {
    LeadingDefinitions leading;
    end = std::min(end, document.size());
    auto first = definition_start(document, start);
    if (!first || *first >= end || document.substr(*first).starts_with("[^")) {
        return leading;
    }
    // The paragraph's lines without the container markers that stand before its first line.
    size_t prefix = start - line_start_of(document, start);
    StrippedText stripped;
    size_t line = start;
    while (line < end) {
        size_t kept = line;
        if (line != start) {
            for (size_t n = 0; n < prefix && kept < end && (document[kept] == ' ' || document[kept] == '>');
                 ++n) {
                ++kept;
            }
        }
        size_t stop = std::min(line_end(document, kept), end);
        stripped.lines.emplace_back(stripped.text.size(), kept);
        stripped.text.append(document.substr(kept, stop - kept));
        stripped.text += '\n';
        line = skip_line_end(document, stop);
        if (line == stop) {
            break;
        }
    }
    size_t at = 0;
    while (at < stripped.text.size()) {
        auto definition = link_definition(stripped.text, at);
        if (!definition) {
            break;
        }
        definition->node.position = Position { point_at(stripped.document_offset(definition->start)),
                                               point_at(stripped.document_offset(definition->end)) };
        leading.nodes.push_back(std::move(definition->node));
        at = skip_line_end(stripped.text, line_end(stripped.text, definition->end));
    }
    if (leading.nodes.empty()) {
        return leading;
    }
    leading.lines =
        size_t(std::count(stripped.text.begin(), stripped.text.begin() + std::ptrdiff_t(at), '\n'));
    leading.rest = at < stripped.text.size() ? stripped.document_offset(at) : end;
    return leading;
}

std::string normalize_label(std::string_view label) {
    std::string identifier;
    identifier.reserve(label.size());
    for (char c : label) {
        bool space = is_space(c) || is_line_end(c);
        if (space && (identifier.empty() || identifier.back() == ' ')) {
            continue;
        }
        identifier += space ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!identifier.empty() && identifier.back() == ' ') {
        identifier.pop_back();
    }
    return identifier;
}

std::vector<FoundDefinition> find_definitions(std::string_view text, ParsedFootnotes* parsed) {
    std::vector<FoundDefinition> found;
    size_t at = 0;
    while (at < text.size()) {
        if (is_blank_line(text, at)) {
            size_t next = skip_line_end(text, line_end(text, at));
            if (next == at) {
                break;
            }
            at = next;
            continue;
        }
        auto definition = link_definition(text, at);
        if (!definition) {
            definition = footnote_definition(text, at, parsed);
        }
        if (definition) {
            at = skip_line_end(text, line_end(text, definition->end));
            found.push_back(std::move(*definition));
            continue;
        }
        size_t next = skip_line_end(text, line_end(text, at));
        if (next == at) {
            break;
        }
        at = next;
    }
    return found;
}

DefinitionScanner::DefinitionScanner(std::string_view document, size_t base,
                                     std::function<Point(size_t)> point_at)
    : m_document(document), m_covered(base), m_point_at(std::move(point_at)) {}

void DefinitionScanner::before(const Node& block, const std::function<void(Node&&)>& on_definition) {
    if (!block.position) {
        return;
    }
    if (block.position->start.offset > m_covered) {
        scan(m_covered, std::min(block.position->start.offset, m_document.size()), on_definition);
    }
    m_covered = std::max(m_covered, block.position->end.offset);
}

void DefinitionScanner::finish(const std::function<void(Node&&)>& on_definition) {
    if (m_covered < m_document.size()) {
        scan(m_covered, m_document.size(), on_definition);
    }
}

void DefinitionScanner::scan(size_t from, size_t to, const std::function<void(Node&&)>& on_definition) {
    if (m_document.substr(from, to - from).find(":") == std::string_view::npos) {
        return;
    }
    for (auto& definition : find_definitions(m_document.substr(from, to - from), &m_footnotes)) {
        definition.node.position =
            Position { m_point_at(from + definition.start), m_point_at(from + definition.end) };
        on_definition(std::move(definition.node));
    }
}

void restore_definitions(Node& root, std::string_view document, size_t base,
                         const std::function<Point(size_t)>& point_at) {
    for (auto& child : root.children) {
        restore_nested_definitions(child, document, point_at);
    }
    DefinitionScanner scanner(document, base, point_at);
    // Each definition found, with the index of the child it goes before.
    std::vector<std::pair<size_t, Node>> found;
    for (size_t i = 0; i < root.children.size(); ++i) {
        scanner.before(root.children[i],
                       [&](Node&& definition) { found.emplace_back(i, std::move(definition)); });
    }
    scanner.finish(
        [&](Node&& definition) { found.emplace_back(root.children.size(), std::move(definition)); });
    if (found.empty()) {
        return;
    }
    // Merged from the back, in place: the root usually has room kept for them.
    auto& children = root.children;
    size_t old_size = children.size();
    children.resize(old_size + found.size());
    size_t write = children.size();
    auto next = found.rbegin();
    for (size_t i = old_size + 1; i-- > 0 && next != found.rend();) {
        if (i < old_size) {
            children[--write] = std::move(children[i]);
        }
        for (; next != found.rend() && next->first == i; ++next) {
            children[--write] = std::move(next->second);
        }
    }
}

void restore_nested_definitions(Node& block, std::string_view document,
                                const std::function<Point(size_t)>& point_at) {
    if (block.kind != NodeKind::Blockquote && block.kind != NodeKind::List &&
        block.kind != NodeKind::ListItem) {
        return;
    }
    std::vector<Marker> markers;
    restore_in(block, document, markers, point_at);
}

} // namespace velloc::markdown
