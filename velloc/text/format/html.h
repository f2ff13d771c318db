#pragma once

// HTML import: an HTML document or fragment becomes a `ParsedDocument` of paragraphs,
// headings, quotations, lists and tables with marked inline runs and images. The text is
// parsed with gumbo, written back by the minifier (which collapses white space as a browser
// lays it out) and parsed again; the mapping runs over the second tree. Blocks made here have
// no spans.

#include <optional>
#include <string_view>

#include "base/error.h"
#include "ui/geometry/color.h"
#include "velloc/text/parsed_document.h"

namespace velloc::html {

base::Result<ParsedDocument> parse(std::string_view source);
// The one block `parse` puts in its document, for importers that take it into their own.
// `source` must be valid UTF-8.
base::Result<BlockNode> parse_block(std::string_view source);
// `parse_block`, with `always` parsing the minified text again even when minifying left it
// unchanged (which `parse_block` skips); for tests of that shortcut.
base::Result<BlockNode> parse_block_reparsing(std::string_view source, bool always);

// The colour of a "mark" element's "color" attribute or "background-color" style: "#" hex
// forms and four names.
std::optional<ui::Hsla> parse_mark_color(std::string_view text);

} // namespace velloc::html
