// Markdown blocks: the syntax tree from cmark-gfm mapped to `BlockNode`s.

#include "velloc/text/format/markdown.h"

#include <cctype>

#include "base/utf8.h"
#include "velloc/text/format/html.h"
#include "velloc/text/format/markdown_parser.h"
#include "velloc/text/format/math_spans.h"
#include "velloc/text/format/source_segments.h"

namespace velloc::markdown {

namespace {

// Node offsets count from the start of the parsed text; adding `offset` places them in the text
// that holds it. With an offset of 100, a node at 5..9 gives 105..109. A node without a position
// gets no span rather than an empty one.
std::optional<Span> span_of(const Node& node, size_t offset) {
    if (!node.position) {
        return std::nullopt;
    }
    return Span { node.position->start.offset + offset, node.position->end.offset + offset };
}

// The end of the text counts as a boundary and anything beyond it does not. The size tests come
// first, so `text[offset]` is read only within range.
bool is_char_boundary(std::string_view text, size_t offset) {
    return offset == text.size() || (offset < text.size() && !base::utf8::is_continuation(text[offset]));
}

// Recurses through `ast_to_node` and gives exactly one block per child, in order. The children are
// moved from and must not be read afterwards.
std::vector<BlockNode> map_children(const SharedString& source, std::vector<Node>& children,
                                    NodeContext& context) {
    std::vector<BlockNode> blocks;
    blocks.reserve(children.size());
    for (auto& child : children) {
        blocks.push_back(ast_to_node(source, std::move(child), context));
    }
    return blocks;
}

CodeBlock code_block(const SharedString& source, const Node& node, std::optional<SharedString> language,
                     bool with_segments, const NodeContext& context) {
    auto span = span_of(node, context.offset);
    // Without segments the block holds its own copy of the value, with nothing but the span tying
    // it to the source.
    if (!with_segments) {
        return CodeBlock(SharedString(node.value), std::move(language), span);
    }
    // The segments come first because the text is built from them; the block then keeps a copy of
    // the same list.
    auto segments = code_source_segments(source, node.value, span, context.offset);
    CodeBlock block(source_text(source, node.value, segments, context.offset), std::move(language), span);
    block.segments.assign(segments.begin(), segments.end());
    return block;
}

} // namespace

// Gives valid UTF-8 without NUL bytes. Offsets must be taken in the result, not in the input: each
// NUL becomes the three bytes of U+FFFD, so in "a\0b" the "b" moves from offset 2 to 4.
std::string sanitize_source(std::string_view source) {
    std::string text = base::utf8::is_valid(source) ? std::string(source) : base::utf8::make_valid(source);
    if (text.find('\0') == std::string::npos) {
        return text;
    }
    std::string out;
    // Each NUL adds two bytes, so the spare 16 cover eight of them before the string has to grow.
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else {
            out += c;
        }
    }
    return out;
}

// Drops CDATA sections, processing instructions and declarations from the front, one per pass.
// "<?xml?> <!DOCTYPE html><p>" loses the instruction, then the space and the doctype, and comes
// back as "<p>". Comments stay, since "<!" must be followed by a letter.
std::string_view without_leading_markup(std::string_view html) {
    while (true) {
        size_t at = 0;
        while (at < html.size() &&
               (html[at] == ' ' || html[at] == '\t' || html[at] == '\n' || html[at] == '\r')) {
            ++at;
        }
        auto rest = html.substr(at);
        std::string_view close;
        if (rest.starts_with("<![CDATA[")) {
            close = "]]>";
        } else if (rest.starts_with("<?")) {
            close = "?>";
        } else if (rest.size() > 2 && rest.starts_with("<!") &&
                   std::isalpha(static_cast<unsigned char>(rest[2]))) {
            close = ">";
        } else {
            // Returns `html` and not `rest`, so white space before ordinary content is kept.
            return html;
        }
        // The search starts after the two opening characters, so that in "<?>" the question mark
        // of the opening is not also taken for the closing one.
        size_t end = rest.find(close, 2);
        // An unclosed construct takes in the rest of the text, which leaves nothing to show.
        if (end == std::string_view::npos) {
            return {};
        }
        html = rest.substr(end + close.size());
    }
}

void shift_positions(Node& node, const Point& base) {
    if (node.position) {
        for (Point* point : { &node.position->start, &node.position->end }) {
            point->offset += base.offset;
            // Must be read before the line is changed below.
            bool first_line = point->line == 1;
            point->line += base.line - 1;
            if (first_line) {
                point->column += base.column - 1;
            }
        }
    }
    for (auto& child : node.children) {
        shift_positions(child, base);
    }
}

// Replaces inline math that no extension claims with the nodes its source gives when dollar signs
// are ordinary characters, if that brings out any markup. `source` must be the text the node
// positions refer to. Only descendants are replaced, never `node` itself.
void flatten_unclaimed_math(Node& node, std::string_view source, NodeContext& context) {
    if (!node.can_have_children()) {
        return;
    }
    MarkdownParseContext parse_context { source, context.offset };
    for (size_t i = 0; i < node.children.size();) {
        Node& child = node.children[i];
        if (child.kind != NodeKind::InlineMath) {
            flatten_unclaimed_math(child, source, context);
            ++i;
            continue;
        }
        bool claimed = false;
        for (const auto& parser : context.extensions->inline_parsers) {
            // Only whether the parser claims the node matters here; the result is dropped.
            // `parse_paragraph` asks the parsers again when it maps the node, so they have to
            // answer the same way each time.
            if (parser(child, parse_context)) {
                claimed = true;
                break;
            }
        }
        if (claimed || !child.position) {
            ++i;
            continue;
        }
        size_t start = child.position->start.offset;
        size_t end = child.position->end.offset;
        // Keeps the slice within the source and stops it from cutting a character in two. Math
        // that fails the test stays as it is.
        if (start > end || end > source.size() || !is_char_boundary(source, start) ||
            !is_char_boundary(source, end)) {
            ++i;
            continue;
        }
        auto slice = source.substr(start, end - start);
        if (!has_reparse_trigger(slice)) {
            ++i;
            continue;
        }
        ParserOptions options;
        // With math left on, the dollar signs would be read as math again.
        options.math = false;
        auto parsed = parse_tree(slice, options);
        // Only the inline children of a single paragraph can take the place of an inline node. A
        // failed parse or any other block structure leaves the math alone.
        if (!parsed || parsed->children.size() != 1 || parsed->children.front().kind != NodeKind::Paragraph) {
            ++i;
            continue;
        }
        auto& paragraph = parsed->children.front();
        bool all_text = std::all_of(paragraph.children.begin(), paragraph.children.end(),
                                    [](const Node& n) { return n.kind == NodeKind::Text; });
        // Nothing but text means the slice held no markup, so the formula stays math. An empty
        // paragraph also ends up here.
        if (all_text) {
            ++i;
            continue;
        }
        // A copy, because `child` refers into the list that is changed below.
        Point base = child.position->start;
        for (auto& inserted : paragraph.children) {
            shift_positions(inserted, base);
        }
        size_t count = paragraph.children.size();
        node.children.erase(node.children.begin() + std::ptrdiff_t(i));
        node.children.insert(node.children.begin() + std::ptrdiff_t(i),
                             std::make_move_iterator(paragraph.children.begin()),
                             std::make_move_iterator(paragraph.children.end()));
        // Steps over the inserted nodes, which came from a parse without math. If the math at
        // index 1 became three nodes, the walk goes on at 4, the sibling that followed it.
        i += count;
    }
}

// Consumes the node. Extensions are asked first, in order, and the first claim wins over the
// built-in mapping, children included.
BlockNode ast_to_node(const SharedString& source, Node&& node, NodeContext& context) {
    auto span = span_of(node, context.offset);
    MarkdownParseContext parse_context { source, context.offset };
    for (const auto& parser : context.extensions->block_parsers) {
        if (auto claimed = parser(node, parse_context)) {
            // Overwrites any span the parser set, so a claimed block covers the whole node.
            claimed->span = span;
            return BlockNode(std::move(*claimed));
        }
    }
    switch (node.kind) {
    case NodeKind::Root:
        // `parse` passes in top-level nodes and `map_children` their descendants, so a root here
        // means a broken tree.
        base::fatal("A Markdown root node inside the document.");
    case NodeKind::Blockquote:
        return BlockNode::Blockquote { span, map_children(source, node.children, context) };
    case NodeKind::List:
        return BlockNode::List { span, map_children(source, node.children, context), node.ordered,
                                 node.start };
    case NodeKind::ListItem:
        return BlockNode::ListItem { span, map_children(source, node.children, context), node.spread,
                                     node.checked };
    case NodeKind::Code:
        return code_block(source, node,
                          node.info().lang ? std::optional<SharedString>(SharedString(*node.info().lang))
                                           : std::nullopt,
                          true, context);
    case NodeKind::Math:
        return code_block(source, node, std::nullopt, true, context);
    case NodeKind::MdxFlowExpression:
        return code_block(source, node, SharedString("mdx"), true, context);
    case NodeKind::Toml:
        return code_block(source, node, SharedString("toml"), false, context);
    case NodeKind::Yaml:
        return code_block(source, node, SharedString("yml"), false, context);
    case NodeKind::Heading: {
        Paragraph paragraph;
        parse_inline_children(source, paragraph, node.children, context);
        return BlockNode::Heading { std::move(paragraph), span, node.depth };
    }
    case NodeKind::Paragraph: {
        Paragraph paragraph;
        paragraph.inlines.reserve(node.children.size());
        parse_inline_children(source, paragraph, node.children, context);
        // Set after the children are parsed, because `parse_paragraph` overwrites the paragraph's
        // span with that of each child it handles.
        paragraph.span = span;
        return paragraph;
    }
    case NodeKind::ThematicBreak:
        return BlockNode::ThematicBreak { span };
    case NodeKind::Break:
        return BlockNode::LineBreak { span, false };
    case NodeKind::Table: {
        Table table;
        table.span = span;
        for (auto align : node.info().align) {
            // Centre is 1, right is 2, and left or unspecified is 0.
            table.alignments.push_back(align == Align::Center ? 1 : align == Align::Right ? 2 : 0);
        }
        for (auto& row_node : node.children) {
            if (row_node.kind != NodeKind::TableRow) {
                continue;
            }
            TableRow row;
            for (auto& cell_node : row_node.children) {
                if (cell_node.kind != NodeKind::TableCell) {
                    continue;
                }
                TableCell cell;
                parse_inline_children(source, cell.paragraph, cell_node.children, context);
                row.cells.push_back(std::move(cell));
            }
            table.rows.push_back(std::move(row));
        }
        return table;
    }
    case NodeKind::Html: {
        auto imported = html::parse_block(without_leading_markup(node.value));
        if (!imported) {
            // When the import gives nothing, the whole value is shown as text, including the
            // leading markup stripped for the parser.
            return Paragraph(node.value);
        }
        std::vector<BlockNode> children;
        children.push_back(std::move(*imported));
        // The root carries the node's span around whatever block the import produced.
        return BlockNode::Root { span, std::move(children) };
    }
    case NodeKind::FootnoteDefinition: {
        Paragraph paragraph;
        std::string label = "[";
        label.append(node.info().identifier).append("]: ");
        InlineNode lead { SharedString(label) };
        // The italic mark covers just the label: for the identifier "1" the text is "[1]: " and
        // the range 0..5.
        lead.marks.push_back({ ByteRange { 0, label.size() }, TextMark { .italic = true } });
        paragraph.push(std::move(lead));
        // The note's first paragraph goes on the label's line, as `parse_inline_children` breaks
        // the line only before later ones.
        parse_inline_children(source, paragraph, node.children, context);
        paragraph.span = span;
        return paragraph;
    }
    case NodeKind::MdxJsxFlowElement:
    case NodeKind::MdxJsxTextElement: {
        Paragraph paragraph;
        parse_inline_children(source, paragraph, node.children, context);
        paragraph.span = span;
        return paragraph;
    }
    case NodeKind::Definition: {
        LinkMark link { SharedString(node.info().url), SharedString(node.info().identifier),
                        node.info().title ? std::optional<SharedString>(SharedString(*node.info().title))
                                          : std::nullopt };
        // Reference links carry only an identifier (see `link_of`), so their destination has to be
        // looked up here. This also lets a reference stand before its definition.
        context.definitions[node.info().identifier] = link;
        return BlockNode::Definition { span, SharedString(node.info().identifier),
                                       SharedString(node.info().url), link.title };
    }
    default:
        // Kinds without a block form still yield a block, which keeps the one-to-one match in
        // `map_children`.
        return BlockNode::Empty {};
    }
}

base::Result<ParsedDocument> parse(std::string_view input, NodeContext& context) {
    // All positions refer to this cleaned text, which is why it is returned along with the blocks.
    SharedString source(sanitize_source(input));
    ParserOptions options;
    options.frontmatter = context.extensions->frontmatter;
    options.mdx = context.extensions->mdx;
    // Extensions are handed syntax-tree nodes; without them the inline nodes of plain math are
    // made straight from the text.
    options.defer_plain_math = !options.mdx && context.extensions->block_parsers.empty() &&
                               context.extensions->inline_parsers.empty();
    // Math comes only from dollar signs: without one there is nothing to flatten.
    bool has_dollar = source.view().find('$') != std::string_view::npos;
    auto blocks = std::make_shared<std::vector<BlockNode>>();
    // Each top-level node is mapped as soon as it is translated and freed right after, so that
    // the allocator hands its memory straight to the blocks made next.
    auto parsed = parse_top_level(
        source, options, [&](size_t count) { blocks->reserve(count); },
        [&](Node&& node) {
            Node consumed = std::move(node);
            if (has_dollar) {
                // Has to run before the mapping, which consumes the children.
                flatten_unclaimed_math(consumed, source, context);
            }
            blocks->push_back(ast_to_node(source, std::move(consumed), context));
        });
    // On failure the blocks made so far are discarded with the list.
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    return ParsedDocument { std::move(source), std::move(blocks) };
}

} // namespace velloc::markdown
