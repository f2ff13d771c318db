#pragma once

// Writing the document model back to Markdown, for copying as Markdown and for tables.
// `MarkdownSource` collects text runs with their marks and nests the wrappers so that a mark
// spanning several runs is written once around all of them. What it writes reads back as the
// same text and marks: punctuation that would become markup is escaped, line breaks inside a
// paragraph are written as hard breaks, and code spans get more backquotes than they contain.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velloc/text/block_node.h"
#include "velloc/text/inline_node.h"

namespace velloc {

class MarkdownSource {
public:
    struct Entry {
        std::string text;
        // Marks with exactly one part set; empty for plain text.
        std::vector<TextMark> marks;
        // Written as it stands (image Markdown, a custom node's own source).
        bool verbatim { false };
    };

    void push_marked(std::string_view text, const TextMark& mark);
    // The byte range `start..end` of a node's text, cut at its mark ranges.
    void push_text(std::string_view text, const std::vector<MarkedRange>& marks, size_t start, size_t end);
    // A custom node's own Markdown under the union of its marks.
    void push_object(const InlineNode& node);
    // Markdown that is already written, such as image Markdown.
    void push_verbatim(std::string_view markdown);

    std::string finish() const;

private:
    std::vector<Entry> m_entries;
};

// A mark split into single-purpose marks, in wrapper order from outermost: link, highlight,
// underline, strikethrough, bold, italic, code.
std::vector<TextMark> single_purpose_marks(const TextMark& mark);

// Markdown whose backslash line breaks are written as "<br>", for a heading: its one line
// would end at a line break.
std::string breaks_as_html(std::string_view markdown);

// Text escaped so that Markdown reads it back as the same characters.
std::string escape_markdown_text(std::string_view text);

namespace node {

struct EmitFlags {
    bool emitted { false };
    bool starts_at_zero { false };
    bool reaches_end { false };
};

// (offset of the node's text in the run, text node)
using Run = std::vector<std::pair<size_t, const InlineNode*>>;

// Writes the selected part of one text run laid out in `state`.
EmitFlags emit_run(const InlineStateHandle& state, const Run& run, std::vector<std::string>& pending,
                   MarkdownSource& source);

std::string image_markdown(const ImageNode& image);

// The Markdown of the selected part of a list; nested lists are indented by their item's
// marker width.
std::string list_selected_source(const std::vector<BlockNode>& children, bool ordered,
                                 std::optional<uint32_t> start, std::string_view indent);

} // namespace node

} // namespace velloc
