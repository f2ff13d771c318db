#pragma once

// The registry of Markdown extensions shared by a rich-text view and every document it parses:
// parsers that claim syntax-tree nodes as `MarkdownNode`s, renderers keyed by node name, and
// the flags that switch parser constructs on. `revision` says when a registry is new;
// `has_same_parser_configuration` says when a new one needs a parse again.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/style.h"
#include "velloc/text/inline_node.h"

namespace velloc {

namespace markdown {
struct Node;
}

// What an extension parser receives beside the node.
struct MarkdownParseContext {
    std::string_view source;
    size_t offset { 0 };
};

// Handed to an inline object's renderer by the inline layout: the object's resolved text style
// and its metrics in pixels (the line height a whole number of them).
struct InlineRenderContext {
    ui::TextStyle text_style;
    ui::Pixels font_size;
    ui::Pixels line_height;
    ui::Pixels rem_size;
};

// What an inline renderer draws in place of an object's text, and where its baseline lies
// (from its top); without one the element's bottom sits where the text's would.
struct InlineElement {
    std::optional<ui::Pixels> baseline;
    ui::AnyElement element;
};

using MarkdownBlockParser =
    std::function<std::optional<MarkdownNode>(const markdown::Node&, const MarkdownParseContext&)>;
using MarkdownInlineParser = MarkdownBlockParser;
using MarkdownBlockRenderer = std::function<ui::AnyElement(const MarkdownNode&, ui::Window&, ui::App&)>;
// Nothing, or an empty element, means the renderer drew nothing and the object shows its text.
using MarkdownInlineRenderer = std::function<std::optional<InlineElement>(
    const MarkdownNode&, const InlineRenderContext&, ui::Window&, ui::App&)>;

struct MarkdownExtensions {
    std::vector<MarkdownBlockParser> block_parsers;
    std::vector<MarkdownInlineParser> inline_parsers;
    std::map<std::string, MarkdownBlockRenderer, std::less<>> block_renderers;
    std::map<std::string, MarkdownInlineRenderer, std::less<>> inline_renderers;
    uint64_t revision { 0 };
    uint64_t parser_options { 0 };
    bool mdx { false };
    bool frontmatter { false };

    // Empty when no renderer is registered under the node's name.
    ui::AnyElement render_block(const MarkdownNode& node, ui::Window& window, ui::App& app) const;
    std::optional<InlineElement> render_inline(const MarkdownNode& node, const InlineRenderContext& context,
                                               ui::Window& window, ui::App& app) const;
    // Options, flags, the numbers of parsers and renderers and the renderer names; the
    // callbacks themselves are not compared.
    bool has_same_parser_configuration(const MarkdownExtensions& other) const;
};

} // namespace velloc
