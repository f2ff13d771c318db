/*
 * Reads brace expressions and JSX elements, which cmark-gfm has no syntax for. Expressions are
 * matched while cmark-gfm parses inline text: the extension makes a code node for each, remembers
 * where it started, and records an unclosed brace as an error. A paragraph holding nothing but one
 * expression can then be turned into a flow expression. JSX comes from the text of HTML blocks: a
 * complete element has its content parsed again by `parse_tree`, while an opening or closing tag
 * standing alone is only marked. Grouping must run afterwards on the finished sibling list, to
 * join such tags with the blocks between them.
 */
#include "velloc/text/format/mdx.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "velloc/text/format/markdown.h"

namespace velloc::markdown::mdx {

namespace {

constexpr std::string_view unclosed_expression =
    "Unexpected end of file in expression, expected a corresponding closing brace for `{`";

const char* type_string(cmark_syntax_extension*, cmark_node*) {
    return "mdx_text_expression";
}

// Scans ahead by peeking and moves the parser's offset only on success, so after a null return
// cmark-gfm goes on from the brace as if nothing had matched. A match function can return just a
// node or null, hence an unclosed brace is reported through `fail`.
cmark_node* match_expression(cmark_syntax_extension* extension, cmark_parser*, cmark_node*,
                             unsigned char character, cmark_inline_parser* inline_parser) {
    // cmark-gfm also offers this function characters that other extensions registered.
    if (character != '{') {
        return nullptr;
    }
    auto* self = static_cast<ExpressionExtension*>(cmark_syntax_extension_get_private(extension));
    if (self->error()) {
        // The parse has failed already; scanning on would make many open braces quadratic.
        return nullptr;
    }
    int open = cmark_inline_parser_get_offset(inline_parser);
    int line = cmark_inline_parser_get_line(inline_parser);
    int column = cmark_inline_parser_get_column(inline_parser);
    std::string value;
    size_t depth = 0;
    int at = open;
    // The source was cleaned of NUL bytes, so a zero is the end of the paragraph's text.
    for (unsigned char c; (c = cmark_inline_parser_peek_at(inline_parser, at)) != 0; ++at) {
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            break;
        }
        // Leaves out the outer braces but keeps nested ones: "{a{b}}" gives "a{b}". The outer
        // closing brace ends the loop before it gets here.
        if (at > open) {
            value += char(c);
        }
    }
    if (depth != 0) {
        self->fail(std::string(unclosed_expression));
        return nullptr;
    }
    cmark_inline_parser_set_offset(inline_parser, at + 1);
    cmark_node* node =
        cmark_node_new_with_mem_and_ext(CMARK_NODE_CODE, cmark_get_default_mem_allocator(), extension);
    cmark_node_set_literal(node, value.c_str());
    auto packed = (uint64_t(uint32_t(line)) << 32) | uint32_t(column);
    cmark_node_set_user_data(node, reinterpret_cast<void*>(uintptr_t(packed)));
    return node;
}

// Bytes from 0x80 up count as name characters, so UTF-8 names pass without being decoded. The cast
// is needed because `char` may be signed, which would make those bytes negative.
bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// The end of a tag that starts at `at` ("<" included): just past its ">", skipping quoted
// attribute values and expressions.
std::optional<size_t> tag_end(std::string_view text, size_t at) {
    for (size_t i = at + 1; i < text.size(); ++i) {
        char c = text[i];
        // A ">" inside quotes does not end the tag: for `<a b=">">` the result is 9, not 7. A
        // quote left open means that the tag has no end.
        if (c == '"' || c == '\'') {
            size_t close = text.find(c, i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            i = close;
        } else if (c == '{') {
            auto end = expression_end(text, i);
            if (!end) {
                return std::nullopt;
            }
            // `expression_end` points past the brace, so one is taken off for the loop's own
            // increment.
            i = *end - 1;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::nullopt;
}

} // namespace

ExpressionExtension::ExpressionExtension() {
    m_extension = cmark_syntax_extension_new("mdx_expression");
    // The list stores the character itself as the pointer value, so there is nothing behind it to
    // free. Without this entry the inline parser would run over "{" as plain text.
    cmark_llist* special =
        cmark_llist_append(cmark_get_default_mem_allocator(), nullptr, reinterpret_cast<void*>('{'));
    cmark_syntax_extension_set_special_inline_chars(m_extension, special);
    cmark_syntax_extension_set_match_inline_func(m_extension, match_expression);
    cmark_syntax_extension_set_get_type_string_func(m_extension, type_string);
    // `match_expression` gets back to this object through the stored address, so the object must
    // stay in place while the extension is in use. With no free function given, cmark-gfm does not
    // own it.
    cmark_syntax_extension_set_private(m_extension, this, nullptr);
}

// Nodes made by the extension point to it, so trees that hold them must be freed first.
ExpressionExtension::~ExpressionExtension() {
    cmark_syntax_extension_free(cmark_get_default_mem_allocator(), m_extension);
}

bool ExpressionExtension::is_expression(cmark_node* node) const {
    // Ordinary code spans have the same node type; the extension pointer tells the two apart.
    return cmark_node_get_syntax_extension(node) == m_extension &&
           cmark_node_get_type(node) == CMARK_NODE_CODE;
}

// Meaningful just for nodes that `is_expression` accepts, since other nodes' user data is not
// packed this way.
std::pair<int, int> ExpressionExtension::start_of(cmark_node* node) const {
    auto packed = uint64_t(reinterpret_cast<uintptr_t>(cmark_node_get_user_data(node)));
    return { int(packed >> 32), int(packed & 0xffffffffu) };
}

// Gives the offset just past the brace that balances the first "{" at or after `open`: "{a{b}c}"
// from 0 gives 7. A "}" met before any "{" is ignored, which also keeps the unsigned depth from
// wrapping.
std::optional<size_t> expression_end(std::string_view text, size_t open) {
    size_t depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}' && depth > 0 && --depth == 0) {
            return i + 1;
        }
    }
    return std::nullopt;
}

// Whitespace is dropped rather than collapsed, so "a b" equals "ab". Both sides skip it before the
// end test, so trailing space makes no difference.
bool same_but_space(std::string_view a, std::string_view b) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t i = 0;
    size_t j = 0;
    while (true) {
        while (i < a.size() && is_space(a[i])) {
            ++i;
        }
        while (j < b.size() && is_space(b[j])) {
            ++j;
        }
        if (i == a.size() || j == b.size()) {
            return i == a.size() && j == b.size();
        }
        if (a[i++] != b[j++]) {
            return false;
        }
    }
}

// Sorts the text into a closing tag, a self-closing element, an element with content or an opening
// tag alone. Content is returned as offsets into `html`, which the caller needs to work out
// positions.
base::Result<JsxBlock> read_jsx_block(std::string_view html) {
    size_t at = html.find_first_not_of(" \t");
    if (at == std::string_view::npos || html[at] != '<' || at + 1 >= html.size()) {
        return base::fail(
            "Unexpected end of file before name, expected a character that can start a name, such as "
            "a letter, `$`, or `_`");
    }
    char first = html[at + 1];
    if (first == '!' || first == '?') {
        return base::fail(
            fmt::format("Unexpected character `{}` (U+{:04X}) before name, expected a character that "
                        "can start a name, such as a letter, `$`, or `_`{}",
                        first, int(first),
                        first == '!' ? " (note: to create a comment in MDX, use `{/* text */}`)" : ""));
    }
    JsxBlock block;
    size_t name_end = at + 1;
    // A ">" here is a fragment, "<>", whose name stays empty; a "/" is a closing tag, whose name
    // is read further down.
    if (first != '>' && first != '/') {
        if (!is_name_start(first)) {
            return base::fail(
                fmt::format("Unexpected character `{}` before name, expected a character that can "
                            "start a name, such as a letter, `$`, or `_`",
                            first));
        }
        while (name_end < html.size() && is_name_char(html[name_end])) {
            ++name_end;
        }
        block.name = std::string(html.substr(at + 1, name_end - at - 1));
    }
    auto open_end = tag_end(html, at);
    if (!open_end) {
        return base::fail(fmt::format("Unexpected end of file in tag `<{}>`", block.name));
    }
    bool alone = html.substr(*open_end).find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (first == '/') {
        // `tag_end` has already found a ">" after the slash, so this search cannot come back
        // empty. For "</>" it stops at that ">" and the name is empty.
        size_t name_start = html.find_first_not_of(" \t", at + 2);
        size_t end = name_start;
        while (end < html.size() && is_name_char(html[end])) {
            ++end;
        }
        block.name = std::string(html.substr(name_start, end - name_start));
        if (!alone) {
            return base::fail(
                fmt::format("Unexpected closing tag `</{}>`, expected an open tag first", block.name));
        }
        block.tag = Node::JsxTag::Close;
        return block;
    }
    // The shortest tag, "<>", ends at least two bytes after its start, so this index stays in
    // range. A self-closing element gets an empty content range.
    if (html[*open_end - 2] == '/') {
        block.content_start = block.content_end = *open_end;
        return block;
    }
    std::string closing = "</" + block.name + ">";
    // Searching from the back makes an element that contains others of its name reach to the outer
    // closing tag: `<b><b>x</b></b>` has the content `<b>x</b>`. A match before the end of the
    // opening tag lies in an attribute and does not count.
    size_t close = html.rfind(closing);
    if (close == std::string_view::npos || close < *open_end) {
        if (alone) {
            block.tag = Node::JsxTag::Open;
            return block;
        }
        return base::fail(fmt::format("Expected a closing tag for `<{}>`", block.name));
    }
    block.content_start = *open_end;
    block.content_end = close;
    return block;
}

void append_block_content(Node& element, std::vector<Node>& blocks);

namespace {

// Elements inside elements are parsed again for each level; deeper ones keep their text.
constexpr size_t max_jsx_depth = 32;
// Carries the nesting level through `parse_tree`, which has no parameter for it. Being per thread,
// it keeps parallel parses from counting each other's levels.
thread_local size_t jsx_depth = 0;

void clear_positions(Node& node) {
    node.position.reset();
    for (auto& child : node.children) {
        clear_positions(child);
    }
}

bool is_blank(const Node& node) {
    return node.kind == NodeKind::Text && node.value.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

// Leaves the paragraph as it is if it holds two expressions or anything else that is not blank:
// "{a} {b}" stays a paragraph.
void make_flow_expression(Node& paragraph) {
    const Node* expression = nullptr;
    for (const auto& child : paragraph.children) {
        if (is_blank(child)) {
            continue;
        }
        if (child.kind != NodeKind::MdxTextExpression || expression) {
            return;
        }
        expression = &child;
    }
    if (!expression) {
        return;
    }
    Node flow;
    flow.kind = NodeKind::MdxFlowExpression;
    // `expression` points into the paragraph's children, so its value must be taken before the
    // paragraph is overwritten.
    flow.value = expression->value;
    flow.position = paragraph.position;
    paragraph = std::move(flow);
}

base::Result<Node> jsx_flow_node(std::string_view document, std::string_view html,
                                 std::optional<Position> position, const ParserOptions& options) {
    auto block = read_jsx_block(html);
    if (!block) {
        return std::unexpected(block.error());
    }
    Node element;
    element.kind = NodeKind::MdxJsxFlowElement;
    element.details().name = block->name;
    element.position = position;
    element.jsx_tag = block->tag;
    // A tag alone has no content yet; `group_jsx_elements` gives it the blocks that follow.
    if (block->tag != Node::JsxTag::None) {
        return element;
    }
    std::string_view content = html.substr(block->content_start, block->content_end - block->content_start);
    if (content.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return element;
    }
    if (jsx_depth >= max_jsx_depth) {
        Node text;
        text.kind = NodeKind::Text;
        text.value = std::string(content);
        element.children.push_back(std::move(text));
        return element;
    }
    ParserOptions inner_options = options;
    // The content begins in the middle of the document, where a leading "---" must not be read as
    // front matter.
    inner_options.frontmatter = false;
    ++jsx_depth;
    auto inner = parse_tree(content, inner_options);
    // Lowered before the result is checked, so that a failed parse does not leave the level
    // raised.
    --jsx_depth;
    if (!inner) {
        return std::unexpected(inner.error());
    }
    // Inner positions can be mapped only if `html` stands byte for byte in the document, which
    // fails when container prefixes were stripped from its lines. The size test comes first to
    // keep `substr` in range.
    bool placed = position && position->start.offset + html.size() <= document.size() &&
                  document.substr(position->start.offset, html.size()) == html;
    if (placed) {
        std::string_view before = html.substr(0, block->content_start);
        size_t newline = before.rfind('\n');
        Point base = position->start;
        base.offset += block->content_start;
        base.line += size_t(std::count(before.begin(), before.end(), '\n'));
        // On the tag's first line the column is counted on from the element's own. After a newline
        // it starts afresh: in "<a\n b>x" the newline is at 2 and the content at 6, giving column
        // 4.
        base.column = newline == std::string_view::npos ? base.column + block->content_start
                                                        : block->content_start - newline;
        shift_positions(*inner, base);
    } else {
        clear_positions(*inner);
    }
    append_block_content(element, inner->children);
    return element;
}

// Works as a stack: a block goes to the innermost open element, or to the output if none is open.
// Children are moved out on the way, so after a failure `parent` is no longer usable.
base::Result<void> group_jsx_elements(Node& parent) {
    bool has_tags = std::any_of(parent.children.begin(), parent.children.end(),
                                [](const Node& child) { return child.jsx_tag != Node::JsxTag::None; });
    if (!has_tags) {
        return {};
    }
    std::vector<Node> out;
    // Open elements, innermost last, each with the blocks met since its tag.
    std::vector<std::pair<Node, std::vector<Node>>> open;
    for (auto& child : parent.children) {
        if (child.jsx_tag == Node::JsxTag::Open) {
            open.emplace_back(std::move(child), std::vector<Node> {});
            continue;
        }
        if (child.jsx_tag == Node::JsxTag::Close) {
            // Tags must nest strictly: with `<a>` and `<b>` open, `</a>` is an error because `<b>`
            // is innermost.
            if (open.empty() || open.back().first.info().name != child.info().name) {
                return base::fail(fmt::format("Unexpected closing tag `</{}>`, expected an open tag first",
                                              child.info().name));
            }
            auto [element, blocks] = std::move(open.back());
            open.pop_back();
            // The element is complete now; a mark left on it would make another grouping pass take
            // it for an open tag.
            element.jsx_tag = Node::JsxTag::None;
            if (element.position && child.position) {
                element.position->end = child.position->end;
            }
            append_block_content(element, blocks);
            (open.empty() ? out : open.back().second).push_back(std::move(element));
            continue;
        }
        (open.empty() ? out : open.back().second).push_back(std::move(child));
    }
    if (!open.empty()) {
        return base::fail(fmt::format("Expected a closing tag for `<{}>`", open.back().first.info().name));
    }
    parent.children = std::move(out);
    return {};
}

// The blocks' inline content, paragraphs joined by line breaks; other blocks are dropped.
void append_block_content(Node& element, std::vector<Node>& blocks) {
    for (auto& child : blocks) {
        std::vector<Node>* inlines = nullptr;
        // A nested element is dissolved: its children move up into this one and its name is lost.
        if (child.kind == NodeKind::Paragraph || child.kind == NodeKind::Heading ||
            child.kind == NodeKind::MdxJsxFlowElement) {
            inlines = &child.children;
        } else if (child.kind == NodeKind::MdxFlowExpression) {
            child.kind = NodeKind::MdxTextExpression;
        } else {
            // Leaving before the separator is made keeps a dropped block from adding a stray
            // break.
            continue;
        }
        // Paragraphs "a" and "b" become "a", a break and "b"; the first block gets no break before
        // it.
        if (!element.children.empty()) {
            Node separator;
            separator.kind = NodeKind::Break;
            element.children.push_back(std::move(separator));
        }
        if (inlines) {
            for (auto& node : *inlines) {
                element.children.push_back(std::move(node));
            }
        } else {
            element.children.push_back(std::move(child));
        }
    }
}

} // namespace velloc::markdown::mdx
