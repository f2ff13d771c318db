#pragma once

// The Markdown syntax tree that the importer maps to blocks: cmark-gfm's tree translated once,
// with every source position turned into byte offsets of the document source. Extension
// parsers (`MarkdownExtensions`) receive these nodes. Positions are relative to the parsed
// text; the context offset is added only when spans are made.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velloc::markdown {

enum class NodeKind : uint8_t {
    Root,
    Blockquote,
    List,
    ListItem,
    Code,
    Math,
    MdxFlowExpression,
    Toml,
    Yaml,
    Heading,
    Paragraph,
    ThematicBreak,
    Break,
    Table,
    TableRow,
    TableCell,
    Html,
    FootnoteDefinition,
    MdxJsxFlowElement,
    MdxJsxTextElement,
    Definition,
    MdxjsEsm,
    Text,
    Emphasis,
    Strong,
    Delete,
    InlineCode,
    InlineMath,
    Link,
    LinkReference,
    Image,
    ImageReference,
    FootnoteReference,
    InlineHtml,
    MdxTextExpression,
};

struct Point {
    size_t line { 1 };
    size_t column { 1 };
    size_t offset { 0 };
};

struct Position {
    Point start;
    Point end;
};

enum class Align : uint8_t { None, Left, Center, Right };

// What only some kinds of node carry, kept out of line so that the tree stays compact.
struct NodeDetails {
    // Links, images and definitions.
    std::string url;
    std::optional<std::string> title;
    // References, definitions and footnotes.
    std::string identifier;
    std::optional<std::string> label;
    std::string alt;
    // The first word of a code fence's info string.
    std::optional<std::string> lang;
    // JSX element name.
    std::string name;
    std::vector<Align> align;
};

struct Node {
    NodeKind kind { NodeKind::Root };
    // A text left whole although it holds inline math (`ParserOptions::defer_plain_math`): the
    // number of pieces, texts and math spans, that it splits into. 0: nothing left to split.
    // Beside the kind, it fits in the node's padding.
    uint32_t math_pieces { 0 };
    std::optional<Position> position;
    std::vector<Node> children;

    // Text, code, math, HTML and expression content.
    std::string value;

    bool ordered { false };
    bool spread { false };
    std::optional<uint32_t> start;
    std::optional<bool> checked;
    uint8_t depth { 0 };
    // A JSX tag alone in an HTML block, whose element spans the blocks up to its closing tag.
    enum class JsxTag : uint8_t { None, Open, Close };
    JsxTag jsx_tag { JsxTag::None };

    bool can_have_children() const;
    // The details, made on first write.
    NodeDetails& details();
    // The details, or empty ones.
    const NodeDetails& info() const;

private:
    std::unique_ptr<NodeDetails> m_details;

public:
    Node() = default;
    Node(Node&&) noexcept = default;
    Node& operator=(Node&&) noexcept = default;
    Node(const Node& other);
    Node& operator=(const Node& other);
};

} // namespace velloc::markdown
