#pragma once

// cmark-gfm takes link reference definitions, and footnote definitions that nothing refers to,
// out of its tree. They are found again in the source lines that no block covers and put back
// as definition nodes, so that the document keeps its definition blocks and the context learns
// the definitions. Inside block quotes and list items the lines are read with the containers'
// markers taken off.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "velloc/text/format/markdown_tree.h"

namespace velloc::markdown {

// A definition found in a stretch of text: the byte range it covers there and its node.
struct FoundDefinition {
    size_t start { 0 };
    size_t end { 0 };
    Node node;
};

// The link reference definitions ("[label]: destination 'title'", over one or several lines)
// and footnote definitions ("[^label]: text" with its continuation lines) of a stretch of text
// that holds nothing else but blank lines. Nodes have no positions.
// The contents of footnote definitions already parsed, by nesting depth and text: a note's
// content parses to the same nodes wherever it is written, so repeated notes parse once.
using ParsedFootnotes = std::map<std::pair<size_t, std::string>, std::vector<Node>, std::less<>>;
std::vector<FoundDefinition> find_definitions(std::string_view text, ParsedFootnotes* parsed = nullptr);

// The definitions cmark-gfm took from the start of the paragraph at `start..end` of `document`
// (it keeps the paragraph's start on them): their nodes with document positions, how many
// lines they took and where the rest of the paragraph starts.
struct LeadingDefinitions {
    std::vector<Node> nodes;
    size_t lines { 0 };
    size_t rest { 0 };
};
LeadingDefinitions paragraph_definitions(std::string_view document, size_t start, size_t end,
                                         const std::function<Point(size_t)>& point_at);

// A label as an identifier: white space runs read as one space, trimmed, lower case.
std::string normalize_label(std::string_view label);

// Finds the definitions of the lines that no top-level block covers, block by block in
// document order: `before` hands over those in the gap before a block, `finish` those after
// the last. `base` is where the parsed text starts in `document`; `point_at` turns a document
// offset into a point.
class DefinitionScanner {
public:
    DefinitionScanner(std::string_view document, size_t base, std::function<Point(size_t)> point_at);

    void before(const Node& block, const std::function<void(Node&&)>& on_definition);
    void finish(const std::function<void(Node&&)>& on_definition);

private:
    void scan(size_t from, size_t to, const std::function<void(Node&&)>& on_definition);

    std::string_view m_document;
    size_t m_covered { 0 };
    std::function<Point(size_t)> m_point_at;
    ParsedFootnotes m_footnotes;
};

// Puts the definitions back among the root's children.
void restore_definitions(Node& root, std::string_view document, size_t base,
                         const std::function<Point(size_t)>& point_at);

// Puts the definitions written inside the block quotes and list items of a top-level block
// back among their children.
void restore_nested_definitions(Node& block, std::string_view document,
                                const std::function<Point(size_t)>& point_at);

} // namespace velloc::markdown
