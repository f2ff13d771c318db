#pragma once

// A paragraph turned into the items of the inline flow element: text runs (cut at images and
// custom objects) with their links, highlights, fades, backgrounds and the shared state that
// receives the run's text and selection; images; and custom inline objects. Offsets given in
// paragraph text coordinates are cut and shifted to each run's window.

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "velloc/text/inline_highlight.h"
#include "velloc/text/inline_node.h"
#include "velloc/text/leaf_data.h"
#include "velloc/text/paragraph.h"
#include "velloc/text/parsed_document.h"
#include "velloc/text/text_view_style.h"

namespace velloc {

struct FlowTextItem {
    SharedString text;
    InlineStateHandle state;
    Ranged<LinkMark> links;
    Ranged<InlineHighlight> highlights;
    Ranged<ui::Hsla> backgrounds;
    // The reveal offset within this run, when the pending reveal lies in it.
    std::optional<size_t> reveal;
};

struct FlowImageItem {
    // The decoded data: URL image when the URL carries one; else the URL.
    std::shared_ptr<const DataImage> data_image;
    SharedString url;
    SharedString label;
    std::optional<Length> width;
    std::optional<Length> height;
    std::optional<LinkMark> link;
};

struct FlowObjectItem {
    std::optional<Span> span;
    size_t key { 0 };
    MarkdownNode node;
    HighlightStyle style;
    std::optional<LinkMark> link;
    SharedString text;
    SharedString data;
    Shared<bool> selected;
    // Asks the document's extensions to draw the object; nothing leaves it to its text.
    std::function<std::optional<InlineElement>(const InlineRenderContext&, ui::Window&, ui::App&)> render;
    // The colour of the last range highlight that meets the object's text: the object is marked
    // whole, as it is selected whole.
    std::optional<ui::Hsla> background;
    // The pending reveal lies in the object's text.
    bool reveal { false };
};

using InlineFlowItem = std::variant<FlowTextItem, FlowImageItem, FlowObjectItem>;

struct FlowInputs {
    std::optional<TextLeafKey> key;
    Ranged<float> fades;
    Ranged<ui::Hsla> backgrounds;
    std::optional<RevealRequest> reveal;
};

std::vector<InlineFlowItem> inline_flow_items(const Paragraph& paragraph, const FlowInputs& inputs,
                                              const NodeContext& context);

namespace node {
InlineHighlight mark_highlight(const TextMark& mark, const NodeContext& context);
} // namespace node

namespace inline_flow {
// The entries that meet `start..end`, cut to it and shifted so that `start` becomes 0.
template<typename T> Ranged<T> slice_ranges(const Ranged<T>& entries, size_t start, size_t end) {
    Ranged<T> out;
    for (const auto& [range, value] : entries) {
        size_t from = std::max(range.start, start);
        size_t to = std::min(range.end, end);
        if (from < to) {
            out.push_back({ ByteRange { from - start, to - start }, value });
        }
    }
    return out;
}
} // namespace inline_flow

} // namespace velloc
