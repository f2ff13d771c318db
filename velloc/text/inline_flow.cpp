/*
 * Walks a paragraph's inline nodes in order and gathers text into one pending run, which an image
 * or a custom object closes before it adds its own item. `run_start` holds the paragraph offset
 * where the pending run begins, and highlight ranges from the inputs and the reveal offset are
 * tested against it. It therefore moves on by the bytes of a closed run and of an object's text,
 * while an image adds none. The state handle given to `flush` comes from the node that ends the
 * run, or from the paragraph for the last one.
 */
#include "velloc/text/inline_flow.h"

#include <algorithm>
#include <iterator>

namespace velloc {

// Works on a copy: a field set in `over` wins, an unset one keeps the base's value. Bold layered
// with a red colour gives bold red.
HighlightStyle HighlightStyle::layered(const HighlightStyle& over) const {
    HighlightStyle out = *this;
    if (over.color) {
        out.color = over.color;
    }
    if (over.font_weight) {
        out.font_weight = over.font_weight;
    }
    if (over.font_style) {
        out.font_style = over.font_style;
    }
    if (over.background_color) {
        out.background_color = over.background_color;
    }
    if (over.underline) {
        out.underline = over.underline;
    }
    if (over.strikethrough) {
        out.strikethrough = over.strikethrough;
    }
    if (over.fade_out) {
        out.fade_out = over.fade_out;
    }
    return out;
}

namespace {

// The default is a function static, so the returned reference outlives the call; otherwise it
// lasts only as long as the context's style.
const TextViewStyle& style_of(const NodeContext& context) {
    static const TextViewStyle built_in;
    return context.style ? *context.style : built_in;
}

// A link's mark resolved through the context's definitions when it is a reference.
LinkMark resolve(const LinkMark& link, const NodeContext& context) {
    if (link.identifier && !context.definitions.empty()) {
        auto it = context.definitions.find(link.identifier->view());
        if (it != context.definitions.end()) {
            // The definition replaces the whole mark, not just its URL. An identifier without a
            // definition falls through, and the mark is returned as it came.
            return it->second;
        }
    }
    return link;
}

} // namespace

namespace node {

InlineHighlight mark_highlight(const TextMark& mark, const NodeContext& context) {
    HighlightStyle style;
    if (mark.bold) {
        style.font_weight = ui::font_weight::bold;
    }
    if (mark.italic) {
        style.font_style = ui::FontStyle::Italic;
    }
    if (mark.strikethrough) {
        style.strikethrough = ui::StrikethroughStyle { std::nullopt, ui::px(1) };
    }
    if (mark.underline) {
        style.underline = ui::UnderlineStyle { std::nullopt, ui::px(1), false };
    }
    std::optional<std::string> family;
    if (mark.code) {
        const auto& view_style = style_of(context);
        HighlightStyle code = view_style.highlight;
        // The border colour is a fallback for a code highlight that names no background.
        if (!code.background_color) {
            code.background_color = view_style.border_color;
        }
        // Code goes over the marks set so far, so a bold mark stays bold unless the code highlight
        // sets a weight itself.
        style = style.layered(code);
        family = monospace_font_family();
    }
    if (mark.highlight) {
        // Set after the code style, so that the mark's colour replaces the code background.
        style.background_color = mark.highlight;
    }
    return InlineHighlight { style, mark.code, 0.875f, family };
}

} // namespace node

std::vector<InlineFlowItem> inline_flow_items(const Paragraph& paragraph, const FlowInputs& inputs,
                                              const NodeContext& context) {
    std::vector<InlineFlowItem> items;
    std::string pending;
    Ranged<LinkMark> links;
    Ranged<InlineHighlight> highlights;
    size_t run_start = 0;
    const auto& view_style = style_of(context);

    auto flush = [&](const InlineStateHandle& state) {
        // An image at the start, or right after another, closes an empty run: no item is made and
        // the state is not touched.
        if (!pending.empty()) {
            size_t run_end = run_start + pending.size();
            SharedString text(pending);
            state->with([&](InlineState& s) { s.set_text(text); });
            FlowTextItem item;
            item.text = text;
            item.state = state;
            item.links = std::move(links);
            item.highlights = inline_text::fade_highlights(
                highlights, inline_flow::slice_ranges(inputs.fades, run_start, run_end));
            item.backgrounds = inline_flow::slice_ranges(inputs.backgrounds, run_start, run_end);
            // The range is half-open: with runs 0..5 and 5..9, an offset of 5 is revealed in the
            // second run, as 0.
            if (inputs.reveal && inputs.key && *inputs.key == inputs.reveal->key &&
                inputs.reveal->offset >= run_start && inputs.reveal->offset < run_end) {
                item.reveal = inputs.reveal->offset - run_start;
            }
            items.emplace_back(std::move(item));
            run_start = run_end;
        }
        // Done for an empty run too: a text node without text may still have left ranges behind,
        // which would otherwise reach the next run.
        pending.clear();
        links.clear();
        highlights.clear();
    };
    // Written over whatever the marks chose, so a link inside code takes the link colour.
    auto linked = [&](InlineHighlight& highlight) {
        highlight.style.color = view_style.strong_color;
        highlight.style.underline = ui::UnderlineStyle { std::nullopt, ui::px(1), false };
    };

    for (const auto& inline_node : paragraph.inlines) {
        if (inline_node.is_text()) {
            // Mark ranges count from the node's start; after three pending bytes, a mark at 0..2
            // lands at 3..5 of the run.
            size_t offset = pending.size();
            pending += inline_node.text.view();
            Ranged<InlineHighlight> node_highlights;
            for (const auto& [range, mark] : inline_node.marks) {
                ByteRange shifted { range.start + offset, range.end + offset };
                auto highlight = node::mark_highlight(mark, context);
                if (mark.link) {
                    links.push_back({ shifted, resolve(*mark.link, context) });
                    linked(highlight);
                }
                node_highlights.push_back({ shifted, highlight });
            }
            // A node's ranges all lie after the run's so far: combined on their own and appended,
            // they give what combining the whole run again would, without redoing it per node.
            auto combined = inline_text::combine_highlights({}, node_highlights);
            highlights.insert(highlights.end(), std::make_move_iterator(combined.begin()),
                              std::make_move_iterator(combined.end()));
        } else if (const ImageNode* image_node = inline_node.image()) {
            flush(inline_node.state());
            const ImageNode& image = *image_node;
            FlowImageItem item;
            item.data_image = image.data_image();
            item.url = image.url;
            item.label = image.title ? *image.title : image.alt ? *image.alt : SharedString();
            item.width = image.width;
            item.height = image.height;
            item.link = image.link;
            items.emplace_back(std::move(item));
        } else {
            flush(inline_node.state());
            const MarkdownNode& custom = *inline_node.custom();
            FlowObjectItem item;
            item.span = custom.span;
            // `flush` has already added the text before the object, so the item count is the index
            // this object will have.
            item.key = custom.span ? custom.span->start : items.size();
            item.node = custom;
            for (const auto& [range, mark] : inline_node.marks) {
                item.style = item.style.layered(node::mark_highlight(mark, context).style);
                if (mark.link) {
                    item.link = resolve(*mark.link, context);
                }
            }
            if (item.link) {
                // Done after the loop, so that no later mark overrides the link's look.
                item.style.color = view_style.strong_color;
                item.style.underline = ui::UnderlineStyle { std::nullopt, ui::px(1), false };
            }
            item.text = custom.text;
            item.data = custom.data ? *custom.data : custom.text;
            item.selected = inline_node.selected();
            // With the run flushed, `run_start` is the object's own start; it must stay there
            // until background and reveal have been tested.
            size_t object_end = run_start + custom.text.size();
            for (const auto& [range, color] : inputs.backgrounds) {
                if (range.start < object_end && range.end > run_start) {
                    item.background = color;
                }
            }
            item.reveal = inputs.reveal && inputs.key && *inputs.key == inputs.reveal->key &&
                          inputs.reveal->offset >= run_start && inputs.reveal->offset < object_end;
            // The node and the extensions are captured by value, so a later call holds no
            // reference to the paragraph or the context.
            item.render = [extensions = context.extensions, node = custom](
                              const InlineRenderContext& render_context, ui::Window& window, ui::App& app) {
                return extensions ? extensions->render_inline(node, render_context, window, app)
                                  : std::nullopt;
            };
            items.emplace_back(std::move(item));
            run_start += custom.text.size();
        }
    }
    flush(paragraph.state);
    return items;
}

} // namespace velloc
