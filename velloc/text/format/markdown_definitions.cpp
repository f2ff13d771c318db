#include "velloc/text/format/markdown_definitions.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace velloc::markdown {

namespace {

// A single-line link reference definition: "[label]: destination" with an optional title in
// double or single quotes or parentheses.
std::optional<Node> definition_line(std::string_view line) {
    size_t indent = 0;
    while (indent < line.size() && indent < 3 && line[indent] == ' ') {
        ++indent;
    }
    line.remove_prefix(indent);
    if (line.size() < 4 || line.front() != '[' || line.starts_with("[^")) {
        return std::nullopt;
    }
    size_t close = line.find("]:");
    if (close == std::string_view::npos || close < 2) {
        return std::nullopt;
    }
    auto label = line.substr(1, close - 1);
    if (label.find_first_of("[]") != std::string_view::npos ||
        label.find_first_not_of(" \t") == std::string_view::npos) {
        return std::nullopt;
    }
    auto rest = line.substr(close + 2);
    size_t at = rest.find_first_not_of(" \t");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    rest.remove_prefix(at);
    std::string url;
    if (rest.front() == '<') {
        size_t end = rest.find('>');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        url = rest.substr(1, end - 1);
        rest.remove_prefix(end + 1);
    } else {
        size_t end = rest.find_first_of(" \t");
        url = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    size_t title_at = rest.find_first_not_of(" \t");
    std::optional<std::string> title;
    if (title_at != std::string_view::npos) {
        rest.remove_prefix(title_at);
        char open = rest.front();
        char closing = open == '(' ? ')' : open;
        if ((open != '"' && open != '\'' && open != '(') || rest.size() < 2 || rest.back() != closing) {
            return std::nullopt;
        }
        title = std::string(rest.substr(1, rest.size() - 2));
    }
    Node node;
    node.kind = NodeKind::Definition;
    auto& details = node.details();
    details.label = std::string(label);
    // Labels match case-insensitively with white space collapsed.
    std::string identifier;
    for (char c : label) {
        bool space = c == ' ' || c == '\t';
        if (space && (identifier.empty() || identifier.back() == ' ')) {
            continue;
        }
        identifier += space ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!identifier.empty() && identifier.back() == ' ') {
        identifier.pop_back();
    }
    details.identifier = identifier;
    details.url = std::move(url);
    details.title = std::move(title);
    return node;
}

} // namespace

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
    size_t at = from;
    while (at < to) {
        size_t end = m_document.find('\n', at);
        end = end == std::string_view::npos || end > to ? to : end;
        auto line = m_document.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (auto definition = definition_line(line)) {
            definition->position = Position { m_point_at(at), m_point_at(at + line.size()) };
            on_definition(std::move(*definition));
        }
        at = end + 1;
    }
}

void restore_definitions(Node& root, std::string_view document, size_t base,
                         const std::function<Point(size_t)>& point_at) {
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

} // namespace velloc::markdown
