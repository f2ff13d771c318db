#pragma once

// What a paragraph's text shape keeps between frames: its marks turned into highlights and
// links, built once per paragraph, view style and monospace family, and the per-frame leaf
// data (fades, range highlights, reveal) clipped to a text.

#include <memory>
#include <string>

#include "velloc/text/inline_flow.h"
#include "velloc/text/parsed_document.h"

namespace velloc {

struct ParagraphRender {
    Ranged<InlineHighlight> highlights;
    Ranged<LinkMark> links;
    std::string code_font;
    SharedString text;
    std::shared_ptr<const TextViewStyle> style;
};

// The view style of a context, or the built-in one.
const TextViewStyle& view_style(const NodeContext& context);
std::shared_ptr<const TextViewStyle> shared_view_style(const NodeContext& context);

} // namespace velloc
