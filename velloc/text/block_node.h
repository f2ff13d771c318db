#pragma once

// One block of a rich-text document: a tagged union of thirteen kinds whose index is the kind
// number the importers, the text forms and the renderers switch on. Containers own their
// children by value; interactive state inside them is shared by clones (see `Paragraph`).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/geometry/geometry.h"
#include "velloc/text/code_block.h"
#include "velloc/text/inline_node.h"
#include "velloc/text/paragraph.h"
#include "velloc/text/table.h"

namespace ui {
class AnyElement;
class App;
class Window;
} // namespace ui

namespace velloc {

struct NodeContext;
struct TextViewStyle;

// What a block's renderer is told of its place in the document.
struct BlockRenderOptions {
    std::optional<uint32_t> list_start;
    // Position among the siblings.
    size_t index { 0 };
    // List nesting; 0 at the top of the document.
    size_t depth { 0 };
    bool in_task_item { false };
    bool ordered { false };
    // Last of its group: no gap below it.
    bool last { false };
};

// What `BlockNode::text_by_kind` returns.
enum class TextKind : uint8_t {
    Plain = 0,
    SelectedPlain = 1,
    SelectedMarkdown = 2,
};

struct BlockNode {
    struct Root {
        std::optional<Span> span;
        std::vector<BlockNode> children;
    };
    struct Heading {
        velloc::Paragraph paragraph;
        std::optional<Span> span;
        uint8_t level { 1 };
    };
    struct Blockquote {
        std::optional<Span> span;
        std::vector<BlockNode> children;
    };
    struct List {
        std::optional<Span> span;
        std::vector<BlockNode> children;
        bool ordered { false };
        std::optional<uint32_t> start;
    };
    struct ListItem {
        std::optional<Span> span;
        std::vector<BlockNode> children;
        bool spread { false };
        // Absent: not a task; false: open task; true: done.
        std::optional<bool> checked;
    };
    struct LineBreak {
        std::optional<Span> span;
        bool from_html { false };
    };
    struct ThematicBreak {
        std::optional<Span> span;
    };
    // A link reference definition.
    struct Definition {
        std::optional<Span> span;
        SharedString identifier;
        SharedString url;
        std::optional<SharedString> title;
    };
    struct Empty {};

    using Value =
        std::variant<Root, velloc::Paragraph, Heading, Blockquote, List, ListItem, velloc::CodeBlock,
                     MarkdownNode, velloc::Table, LineBreak, ThematicBreak, Definition, Empty>;
    Value value;

    BlockNode() : value(Empty {}) {}
    template<typename T>
    requires std::is_constructible_v<Value, T&&> &&
        (!std::is_same_v<std::decay_t<T>, BlockNode>)BlockNode(T&& node)
        : value(std::forward<T>(node)) {}

    size_t kind() const { return value.index(); }
    template<typename T> T* get() { return std::get_if<T>(&value); }
    template<typename T> const T* get() const { return std::get_if<T>(&value); }

    // The source range of the block, when it has one.
    std::optional<Span> span() const;
    // The child blocks of a root, quotation, list or list item; null for other kinds.
    const std::vector<BlockNode>* children() const;

    // A root with exactly one child becomes that child's compaction; everything else stays.
    BlockNode compact() &&;

    std::string text_by_kind(TextKind kind) const;
    static std::string children_text(const std::vector<BlockNode>& children, TextKind kind);
    bool has_selection() const;
    void clear_selection() const;

    ui::AnyElement render_block(const BlockRenderOptions& options, const NodeContext& context,
                                ui::Window& window, ui::App& app) const;
    // `key` is the block's position, used when the table has no span. Not a table: an empty box.
    ui::AnyElement render_table(size_t key, const NodeContext& context, ui::Window& window,
                                ui::App& app) const;
    // One row of a list item: the marker or task box, then `element`.
    static ui::AnyElement render_list_item_row(ui::AnyElement element, size_t item_number,
                                               const BlockRenderOptions& row_options,
                                               std::optional<bool> checked, const TextViewStyle& style,
                                               ui::Pixels line_height);
};

} // namespace velloc
