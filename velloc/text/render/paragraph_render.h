#pragma once

// What a paragraph's text shape keeps between frames: its marks turned into highlights and
// links, built once per paragraph, view style and monospace family, and the per-frame leaf
// data (fades, range highlights, reveal) clipped to a text. Also what an inline flow shows for a
// paragraph: its text with the images and objects set into it.

#include <memory>
#include <string>
#include <vector>

#include "velloc/text/inline_flow.h"
#include "velloc/text/inline_flow_layout.h"
#include "velloc/text/inline_text.h"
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

// A paragraph's flow items joined into one text with its images (decoded at `scale`) and inline
// objects (not yet measured) as boxes. An image that cannot be shown stands as its label.
struct FlowContent {
    InlineTextContent text;
    std::vector<InlineBox> boxes;
};
FlowContent flow_content(const Paragraph& paragraph, const FlowInputs& inputs, const NodeContext& context,
                         float scale, ui::App& app);

} // namespace velloc
