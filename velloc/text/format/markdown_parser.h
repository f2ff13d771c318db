#pragma once

// Runs cmark-gfm (CommonMark with the GitHub extensions: tables, strikethrough, autolink
// literals, task items, footnotes) and translates its tree into `markdown::Node`s. This is the
// one place where cmark-gfm's line and column positions become byte offsets. The translation
// also recognises what cmark-gfm has no syntax for: inline math between "$" or "$$", math
// blocks (a paragraph that is one "$$" span) and front matter at the very start; with `mdx`,
// expressions and JSX elements (mdx.h).

#include <functional>
#include <string_view>

#include "base/error.h"
#include "velloc/text/format/markdown_tree.h"

namespace velloc::markdown {

struct ParserOptions {
    bool math { true };
    bool frontmatter { false };
    // MDX expressions and JSX in place of HTML.
    bool mdx { false };
    // Texts of a paragraph of texts only whose math spans hold nothing to re-parse are left
    // whole, marked with their piece count, for an importer that makes the same pieces
    // itself (math_spans.h) and needs no syntax-tree node for each.
    bool defer_plain_math { false };
};

// `source` must be valid UTF-8 without NUL bytes (cmark-gfm would replace them and shift
// columns). Containers nested deeper than the importer can map are flattened into text.
base::Result<Node> parse_tree(std::string_view source, const ParserOptions& options);

// The top-level nodes of the tree `parse_tree` gives, in its order, each handed to `on_node` as
// soon as it is made (with MDX, once the whole tree is). `on_count` is told first how many
// there will be at most. Returns the root's position.
base::Result<Position> parse_top_level(std::string_view source, const ParserOptions& options,
                                       const std::function<void(size_t)>& on_count,
                                       const std::function<void(Node&&)>& on_node);

} // namespace velloc::markdown
