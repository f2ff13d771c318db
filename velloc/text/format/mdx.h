#pragma once

// MDX on top of cmark-gfm, for documents whose extension set asks for it: a syntax extension
// of ours reads expressions in braces ("{...}", balanced, contents unchecked) where inline
// content is parsed, and JSX elements are read from what cmark-gfm takes for HTML. An
// expression left open or markup that is not JSX is a parse error, as MDX has it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "velloc/text/format/markdown_parser.h"

struct cmark_node;
struct cmark_syntax_extension;

namespace velloc::markdown::mdx {

// The extension of one parse, with the first error it met.
class ExpressionExtension {
public:
    ExpressionExtension();
    ~ExpressionExtension();
    ExpressionExtension(const ExpressionExtension&) = delete;
    ExpressionExtension& operator=(const ExpressionExtension&) = delete;

    cmark_syntax_extension* extension() const { return m_extension; }
    bool is_expression(cmark_node* node) const;
    // The 1-based line and byte column of the opening brace of an expression node.
    std::pair<int, int> start_of(cmark_node* node) const;
    const std::optional<std::string>& error() const { return m_error; }
    void fail(std::string message) {
        if (!m_error) {
            m_error = std::move(message);
        }
    }

private:
    cmark_syntax_extension* m_extension { nullptr };
    std::optional<std::string> m_error;
};

// The offset just past the brace that closes the one at `open`, counting nested braces.
std::optional<size_t> expression_end(std::string_view text, size_t open);

// Whether the texts differ only in spaces, tabs and line ends.
bool same_but_space(std::string_view a, std::string_view b);

// A JSX element written where cmark-gfm saw an HTML block: its name ("" for a fragment) and
// the byte range of its content inside the block's text.
struct JsxBlock {
    std::string name;
    // An opening or a closing tag with nothing after it: the element spans blocks.
    Node::JsxTag tag { Node::JsxTag::None };
    size_t content_start { 0 };
    size_t content_end { 0 };
};

// The element an HTML block's text holds; an error for what MDX cannot read (comments,
// declarations, an element left open).
base::Result<JsxBlock> read_jsx_block(std::string_view html);

// The element of an HTML block's text at `position` of `document`: its content is parsed as
// Markdown and kept as inline content (paragraphs joined by line breaks; other blocks inside
// an element are not shown).
base::Result<Node> jsx_flow_node(std::string_view document, std::string_view html,
                                 std::optional<Position> position, const ParserOptions& options);

// Joins the blocks between an opening and its closing tag block into elements; an error for a
// tag left open or a closing tag without one.
base::Result<void> group_jsx_elements(Node& parent);

// A paragraph that holds one expression and nothing else becomes that expression as a block.
void make_flow_expression(Node& paragraph);

} // namespace velloc::markdown::mdx
