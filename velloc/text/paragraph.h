#pragma once

// A run of inline content: a paragraph, the content of a heading, of a table cell. Its
// `state` is the shared state of its last text run (see `inline_flow_items`); changing the
// inline nodes drops the cached render data.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "velloc/text/inline_node.h"
#include "velloc/text/leaf_data.h"
#include "velloc/text/locked.h"

namespace ui {
class AnyElement;
class App;
class Window;
} // namespace ui

namespace velloc {

struct NodeContext;

// What the paragraph renderer keeps between frames; defined by the renderer.
struct ParagraphRender;

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

using LinkDefinitions = std::unordered_map<std::string, LinkMark, StringHash, std::equal_to<>>;

struct Paragraph {
    std::optional<Span> span;
    std::vector<InlineNode> inlines;
    LinkDefinitions definitions;
    InlineStateHandle state { new_inline_state() };
    CacheCell<ParagraphRender> render_cache;

    // The empty paragraph: no span, no inline nodes.
    Paragraph() = default;
    // One unmarked inline node with the text (also for an empty text).
    explicit Paragraph(std::string_view text);

    // Moves the whole paragraph out and leaves an empty one, with a new state, in its place.
    Paragraph take();
    // Appends the text as a new node with one mark over all of it that sets nothing.
    void push_str(std::string_view text);
    void push_image(ImageNode image);
    void push(InlineNode node);
    // Appends the other paragraph's inline nodes; its span, definitions and state are dropped.
    void merge(Paragraph other);

    // The texts of all inline nodes; images contribute nothing.
    std::string text() const;
    size_t text_length() const;

    bool has_selection() const;
    void clear_selection() const;
    std::string selected_text() const;
    // The Markdown source of the selected part.
    std::string selected_source() const;
    // The Markdown of the whole paragraph, ended by a blank line.
    std::string to_markdown() const;

    // Text, images only, or a mixed inline flow, by what the paragraph holds.
    ui::AnyElement render(std::optional<TextLeafKey> key, const NodeContext& context, ui::Window& window,
                          ui::App& app) const;
};

} // namespace velloc
