#pragma once

// Markdown import: a Markdown text becomes a `ParsedDocument` whose blocks carry the byte
// ranges of the source they came from (plus the context's offset). Link reference definitions
// are recorded in the context. Any byte sequence is accepted: invalid UTF-8 is repaired first,
// and the document's source is the repaired text.

#include <string_view>

#include "base/error.h"
#include "velloc/text/format/markdown_tree.h"
#include "velloc/text/parsed_document.h"

namespace velloc::markdown {

base::Result<ParsedDocument> parse(std::string_view source, NodeContext& context);

// Used by `parse`; exposed for the extension tests.
void flatten_unclaimed_math(Node& node, std::string_view source, NodeContext& context);
void shift_positions(Node& node, const Point& base);
// `source` is the parsed text; texts written in it as themselves share its bytes.
BlockNode ast_to_node(const SharedString& source, Node&& node, NodeContext& context);

// Inline content of a node's children appended to a paragraph.
void parse_inline_children(const SharedString& source, Paragraph& paragraph, std::vector<Node>& nodes,
                           NodeContext& context);

// Raw HTML after the CDATA sections, processing instructions and declarations it starts with.
// Markdown reads each as one piece of markup, up to its own end ("]]>", "?>", ">") or the end of
// the text, and shows nothing of it; an HTML parser would end it at its first ">" and show the
// rest.
std::string_view without_leading_markup(std::string_view html);

// The text a parser would read: valid UTF-8 with NUL bytes replaced by U+FFFD.
std::string sanitize_source(std::string_view source);

} // namespace velloc::markdown
