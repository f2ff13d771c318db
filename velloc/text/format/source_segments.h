#pragma once

// Source segments tie the text a Markdown node shows to the source bytes it was written as,
// by aligning the displayed text against the node's source slice: markers, escapes and
// references are skipped, a soft line break shown as a space covers the line ending, and a
// hard break's line feed covers its whole break.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velloc/text/format/markdown_tree.h"
#include "velloc/text/inline_node.h"

namespace velloc::markdown {

SegmentList aligned_source_segments(std::string_view source_slice, std::string_view text, size_t base,
                                    bool decode_references);

// Segments of a code text against the source of its node (fences and their lines skipped).
SegmentList code_source_segments(std::string_view source, std::string_view code, std::optional<Span> span,
                                 size_t offset);

// The segments of a text shown for the node, against the node's source.
SegmentList mapped_segments(std::string_view source, std::string_view text, const Node& node, size_t offset);
// The same for a node of `kind` written at `written` in the source (none: no position).
SegmentList mapped_segments(std::string_view source, std::string_view text, std::optional<ByteRange> written,
                            NodeKind kind, size_t offset);

// An unmarked inline node with the text and its segments against the node's source.
InlineNode mapped_inline(const SharedString& source, std::string_view text, const Node& node, size_t offset);
InlineNode mapped_inline(const SharedString& source, std::string_view text, std::optional<ByteRange> written,
                         NodeKind kind, size_t offset);
// Appends that node to the nodes, made in place where it can be: texts of many math spans
// give a node for each piece.
void push_mapped_inline(std::vector<InlineNode>& nodes, const SharedString& source, std::string_view text,
                        ByteRange written, NodeKind kind, size_t offset);

// Whether the source bytes at `written` show as themselves with nothing to align: then the text
// or math written there, and each piece of it cut next to an ASCII byte (the source is valid
// UTF-8), is that slice of the source with one segment, as `push_source_slice` makes it.
bool written_plainly(std::string_view source, ByteRange written);
void push_source_slice(std::vector<InlineNode>& nodes, const SharedString& source, ByteRange written,
                       size_t offset);

// The text as a slice of the source when its one segment says it is written there as itself,
// else a copy. Segment source ranges are `offset` past the source's own offsets.
SharedString source_text(const SharedString& source, std::string_view text, const SegmentList& segments,
                         size_t offset);

// The decoded text of a character reference name (the part between "&" and ";"), or none.
std::optional<std::string> decode_character_reference(std::string_view name);

} // namespace velloc::markdown
