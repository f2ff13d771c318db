#pragma once

// cmark-gfm takes link reference definitions out of its tree. The top-level ones are found
// again in the source lines that no block covers and put back as definition nodes, so that
// the document keeps its definition blocks and the context learns the definitions.

#include <functional>
#include <string_view>

#include "velloc/text/format/markdown_tree.h"

namespace velloc::markdown {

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
};

// Puts the definitions back among the root's children.
void restore_definitions(Node& root, std::string_view document, size_t base,
                         const std::function<Point(size_t)>& point_at);

} // namespace velloc::markdown
