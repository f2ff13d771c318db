#pragma once

// A parsed rich-text document: the source text and its top-level blocks, shared between clones
// (the parse task builds it, the UI thread reads it). `NodeContext` is what a document is parsed
// and rendered with.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/elements/img.h"
#include "velloc/text/block_node.h"
#include "velloc/text/leaf_data.h"
#include "velloc/text/markdown_extensions.h"
#include "velloc/text/text_view_style.h"

namespace velloc {

// Highlight styles for ranges of a code block's text; the cache compares it by identity.
using CodeHighlighter = std::function<Ranged<HighlightStyle>(const CodeBlock&)>;

struct NodeContext;
class MeasuredListState;

struct ParsedDocument {
    SharedString source;
    std::shared_ptr<const std::vector<BlockNode>> blocks { std::make_shared<const std::vector<BlockNode>>() };

    // The plain text of every block.
    std::string text() const;
    // The selected content, as Markdown source or plain text, optionally limited to an
    // inclusive range of top-level block indices.
    std::string selected_text(bool as_source,
                              std::optional<std::pair<size_t, size_t>> block_range = {}) const;

    // One container holding every block; with a list state, a list that builds only the blocks
    // in view and keeps their measured heights in the state.
    ui::AnyElement render_root(const MeasuredListState* list_state, const NodeContext& context,
                               ui::Window& window, ui::App& app) const;
    ui::AnyElement render_root(const NodeContext& context, ui::Window& window, ui::App& app) const {
        return render_root(nullptr, context, window, app);
    }
};

struct NodeContext {
    // Link reference definitions collected while parsing Markdown.
    LinkDefinitions definitions;
    std::shared_ptr<const TextViewStyle> style;
    std::shared_ptr<const MarkdownExtensions> extensions { std::make_shared<const MarkdownExtensions>() };
    // Added to every source position by the importer.
    size_t offset { 0 };
    std::function<ui::AnyElement(const CodeBlock&, ui::Window&, ui::App&)> code_block_actions;
    std::function<void(std::string_view url)> on_link_click;
    std::function<ui::AnyElement(const TableData&, ui::Window&, ui::App&)> table_actions;
    std::shared_ptr<const CodeHighlighter> code_highlighter;
    // The image to show for an image URL; none leaves it to the URL.
    std::function<std::optional<ui::ImageSource>(std::string_view url)> image_source;
    std::shared_ptr<const StreamFadeFrame> stream_fade;
    std::shared_ptr<const RangeHighlightFrame> range_highlights;
    std::optional<RevealRequest> reveal;
};

} // namespace velloc
