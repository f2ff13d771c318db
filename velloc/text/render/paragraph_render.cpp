/*
 * Turns a paragraph's inline nodes into a UI element by one of three routes. A paragraph of plain
 * marked text goes through a cached render, one of images alone becomes a wrapping row, and one
 * that mixes text with images or holds code or custom nodes becomes a flow of text with boxes set
 * into it. Each route applies the view style and the link handler from the node context, and text
 * offsets local to a node or item are shifted to offsets in the joined text.
 */
#include "velloc/text/render/paragraph_render.h"

#include "ui/elements/div.h"
#include "ui/elements/img.h"
#include "ui/elements/interactive.h"
#include "ui/elements/text_element.h"
#include "velloc/text/inline_flow_element.h"
#include "velloc/text/render/data_image_decode.h"
#include "velloc/theme.h"

namespace velloc {

// The reference points into the context's style or the built-in one, so it must not outlive a
// context that holds the last share of its style.
const TextViewStyle& view_style(const NodeContext& context) {
    return *shared_view_style(context);
}

std::shared_ptr<const TextViewStyle> shared_view_style(const NodeContext& context) {
    // One shared default for all calls, so contexts without a style get the same pointer each
    // time.
    static const auto built_in = std::make_shared<const TextViewStyle>();
    return context.style ? context.style : built_in;
}

namespace {

enum class Shape { Text, Images, Flow };

// A custom node decides at once. Otherwise two images with no text between them are Images, "a"
// followed by an image is Flow, and a code mark makes even pure text Flow. A paragraph with no
// inlines ends as Text.
Shape shape_of(const Paragraph& paragraph) {
    bool has_text = false;
    bool has_image = false;
    bool has_code = false;
    for (const InlineNode& node : paragraph.inlines) {
        if (node.custom()) {
            return Shape::Flow;
        }
        has_text = has_text || !node.text.empty();
        has_image = has_image || node.image();
        for (const auto& [range, mark] : node.marks) {
            has_code = has_code || mark.code;
        }
    }
    if ((has_text && has_image) || has_code) {
        return Shape::Flow;
    }
    return has_image ? Shape::Images : Shape::Text;
}

// Paragraphs without a key share the id "p"; the key's start and cell tell the others apart.
ui::ElementId paragraph_id(std::optional<TextLeafKey> key) {
    return key ? ui::ElementId::pair(key->start, key->cell) : ui::ElementId("p");
}

// Joins the node texts into one string and moves every mark by the length of the text before its
// node: with "ab" then "cd", a mark on 0 to 1 of the second node becomes 2 to 3. The result goes
// into the paragraph's cache, so it holds only what follows from the paragraph, the style and the
// code font. Fades, selection and range highlights are added per render by text_shape.
std::shared_ptr<const ParagraphRender> build_render(const Paragraph& paragraph, const NodeContext& context,
                                                    const std::string& code_font) {
    auto render = std::make_shared<ParagraphRender>();
    render->style = shared_view_style(context);
    render->code_font = code_font;
    std::string text;
    for (const InlineNode& node : paragraph.inlines) {
        size_t offset = text.size();
        text += node.text.view();
        Ranged<InlineHighlight> node_highlights;
        for (const auto& [range, mark] : node.marks) {
            ByteRange moved { range.start + offset, range.end + offset };
            InlineHighlight highlight = node::mark_highlight(mark, context);
            if (mark.link) {
                // The link is stored as written, not resolved: the definitions are not part of the
                // cache check, so a resolved target could go stale.
                render->links.push_back({ moved, *mark.link });
                highlight.style.color = render->style->strong_color;
                highlight.style.underline = ui::UnderlineStyle { std::nullopt, ui::px(1), false };
            }
            node_highlights.push_back({ moved, highlight });
        }
        // A node's ranges all lie after the run's so far: combined on their own and appended,
        // they give what combining the whole run again would, without redoing it per node.
        auto combined = inline_text::combine_highlights({}, node_highlights);
        render->highlights.insert(render->highlights.end(), std::make_move_iterator(combined.begin()),
                                  std::make_move_iterator(combined.end()));
    }
    render->text = SharedString(std::move(text));
    return render;
}

// A link with an identifier is replaced as a whole by the definition of that name. One with no
// matching definition stays as it is.
LinkMark resolved(const LinkMark& link, const NodeContext& context) {
    if (link.identifier && !context.definitions.empty()) {
        if (auto it = context.definitions.find(link.identifier->view()); it != context.definitions.end()) {
            return it->second;
        }
    }
    return link;
}

ui::AnyElement text_shape(const Paragraph& paragraph, std::optional<TextLeafKey> key,
                          const NodeContext& context, ui::App& app) {
    std::string code_font = Theme::global(app).tokens.typography.mono_font_family;
    std::shared_ptr<const ParagraphRender> render = paragraph.render_cache.get();
    // The styles are compared by value only when the pointers differ, so a new but equal style
    // keeps the cache. A context without a style has a null pointer here and always takes the
    // value comparison. The inlines themselves are not compared, so a cached render counts as
    // current whatever they hold.
    if (!render || render->code_font != code_font ||
        (render->style != context.style && *render->style != view_style(context))) {
        render = build_render(paragraph, context, code_font);
        paragraph.render_cache.set(render);
    }
    size_t length = render->text.size();
    if (length == 0) {
        return ui::into_any_element(ui::div());
    }
    InlineTextContent content;
    content.text = render->text.str();
    content.links = render->links;
    // Resolves the links in this render's own copy; the cached ones stay unresolved.
    for (auto& [range, link] : content.links) {
        link = resolved(link, context);
    }
    // Fades and range highlights are looked up by key, so a paragraph without one gets neither.
    // Both are clipped to the text, as their ranges may reach past its end.
    const Ranged<float>* fades = key && context.stream_fade ? context.stream_fade->find(*key) : nullptr;
    content.highlights = inline_text::fade_highlights(render->highlights, clip_ranges(fades, 0, length));
    const Ranged<ui::Hsla>* ranges =
        key && context.range_highlights ? context.range_highlights->find(*key) : nullptr;
    content.backgrounds = clip_ranges(ranges, 0, length);
    if (context.reveal) {
        content.reveal = context.reveal->at(key, 0, length);
    }
    // The selection state must hold the same text that the selection entry below covers, or its
    // offsets would refer to another string.
    paragraph.state->with([&](InlineState& state) { state.set_text(render->text); });
    content.selections.push_back({ paragraph.state, 0, length });
    content.selection_color =
        context.style ? context.style->selection_color : Theme::global(app).tokens.colors.selection;
    return ui::into_any_element(InlineFlow(std::move(content), {}, context.on_link_click));
}

// The host's source is asked first and can answer for any URL, a data image included. An empty
// result makes the caller show a label.
std::optional<ui::ImageSource> image_source_of(const ImageNode& image, const NodeContext& context,
                                               float scale) {
    if (context.image_source) {
        if (auto source = context.image_source(image.url.view())) {
            return source;
        }
    }
    if (auto data = image.data_image()) {
        if (auto decoded = decode_data_image(*data, scale)) {
            return ui::ImageSource::from_decoded(decoded->pixels, decoded->size);
        }
    }
    // A document's URL is never read as a local path: only the host's image source loads it.
    return std::nullopt;
}

// Pixels are taken as they are; any other unit is passed on as a fraction of the container.
ui::Length length_of(const Length& length) {
    return length.unit == Length::Unit::Pixels ? ui::Length::px(length.value)
                                               : ui::Length::fraction(length.value);
}

ui::AnyElement images_shape(const Paragraph& paragraph, std::optional<TextLeafKey> key,
                            const NodeContext& context, float scale) {
    ui::Div container = ui::div().id(paragraph_id(key)).flex().flex_row().flex_wrap();
    const TextViewStyle& style = view_style(context);
    for (size_t i = 0; i < paragraph.inlines.size(); ++i) {
        const InlineNode& node = paragraph.inlines[i];
        // This route is chosen only when no node has text, so skipping the others loses nothing
        // visible.
        if (!node.image()) {
            continue;
        }
        const ImageNode& image = *node.image();
        // The id is the index among all inlines, not among the images, so it is unique within the
        // row.
        ui::Div holder = ui::div().id(ui::ElementId(i)).max_w_full();
        if (image.width) {
            holder = std::move(holder).w(length_of(*image.width));
        }
        if (auto source = image_source_of(image, context, scale)) {
            ui::Img picture = ui::img(std::move(*source)).max_w_full();
            // The given width sits on the holder and the picture fills it; without one the picture
            // keeps its own width, up to the full row.
            if (image.width) {
                picture = std::move(picture).w_full();
            }
            holder = std::move(holder).child(std::move(picture));
        } else {
            // The label is the alt text, else the title, else the URL.
            SharedString label = image.alt ? *image.alt : image.title ? *image.title : image.url;
            holder = std::move(holder).text_color(style.secondary_color).child(label.str());
        }
        if (image.link) {
            // The closure takes its own copy of the handler because it runs on a later click, when
            // `context` may be gone. It is shared by the two click callbacks below, and stopping
            // propagation keeps the click from also acting on what encloses the image.
            auto open = [url = image.link->url.str(), handler = context.on_link_click](ui::App& app) {
                app.stop_propagation();
                inline_text::handle_link_click(handler, url, app);
            };
            holder = std::move(holder)
                         .cursor(ui::CursorStyle::PointingHand)
                         .on_click([open](const ui::ClickEvent&, ui::Window&, ui::App& app) { open(app); })
                         .on_aux_click([open](const ui::ClickEvent& click, ui::Window&, ui::App& app) {
                             // Auxiliary clicks cover other buttons too; only the middle one opens
                             // the link.
                             if (click.up.button == ui::MouseButton::Middle) {
                                 open(app);
                             }
                         });
        }
        container = std::move(container).child(std::move(holder));
    }
    return ui::into_any_element(std::move(container));
}

struct FlowPicture {
    // Null when the picture cannot be shown, which flow_content answers with a label.
    std::shared_ptr<const ui::ImageData> pixels;
    // Set only for a picture that came with its size; one decoded here from the host's bytes has
    // none.
    std::optional<ui::Size<ui::Pixels>> natural;
};

// Tries the same sources in the same order as image_source_of, but a box in a flow needs the
// pixels themselves. Bytes from the host are therefore decoded on the spot, and that result is
// final: if they do not decode, the data image is not tried. A source of another kind, or with a
// null byte pointer, falls through to the data image.
FlowPicture picture_of(const FlowImageItem& item, const NodeContext& context, float scale) {
    if (context.image_source) {
        if (auto source = context.image_source(item.url.view())) {
            if (auto* bytes = std::get_if<std::shared_ptr<const std::vector<uint8_t>>>(&source->source);
                bytes && *bytes) {
                return { ui::decode_scene_image(**bytes), std::nullopt };
            }
            if (auto* decoded = std::get_if<ui::ImagePixels>(&source->source)) {
                return { decoded->data, decoded->size };
            }
        }
    }
    if (item.data_image) {
        if (auto decoded = decode_data_image(*item.data_image, scale)) {
            return { decoded->pixels, decoded->size };
        }
    }
    return {};
}

template<typename T> void append_shifted(Ranged<T>& into, const Ranged<T>& from, size_t offset) {
    for (const auto& [range, value] : from) {
        into.push_back({ ByteRange { range.start + offset, range.end + offset }, value });
    }
}

} // namespace

// Builds one string and a list of boxes from the items in order. A box adds no text and only
// records the offset it stands at: for "ab", a picture and "cd", the box is at 2 and "cd" starts
// at 2 as well. `offset` is read before an item adds its text, so it is the shift for all that
// item's ranges.
FlowContent flow_content(const Paragraph& paragraph, const FlowInputs& inputs, const NodeContext& context,
                         float scale, ui::App& app) {
    const TextViewStyle& style = view_style(context);
    FlowContent flow;
    InlineTextContent& content = flow.text;
    std::vector<InlineBox>& boxes = flow.boxes;
    content.selection_color =
        context.style ? context.style->selection_color : Theme::global(app).tokens.colors.selection;
    for (const InlineFlowItem& item : inline_flow_items(paragraph, inputs, context)) {
        size_t offset = content.text.size();
        if (const auto* text = std::get_if<FlowTextItem>(&item)) {
            content.text += text->text.view();
            append_shifted(content.links, text->links, offset);
            append_shifted(content.highlights, text->highlights, offset);
            append_shifted(content.backgrounds, text->backgrounds, offset);
            // Every text item keeps its own selection state, tied to its stretch of the joined
            // string.
            content.selections.push_back({ text->state, offset, text->text.size() });
            if (text->reveal && context.reveal) {
                // The item's reveal position counts from its own start, so 3 in an item at offset
                // 10 becomes 13.
                content.reveal = RevealAt { context.reveal->report, offset + *text->reveal };
            }
        } else if (const auto* image = std::get_if<FlowImageItem>(&item)) {
            if (FlowPicture picture = picture_of(*image, context, scale); picture.pixels) {
                boxes.push_back({ offset, std::move(picture.pixels), image->width, image->height, image->link,
                                  nullptr, picture.natural });
                continue;
            }
            // An image we cannot show stands as its label.
            std::string_view label = image->label.empty() ? image->url.view() : image->label.view();
            // Unlike a box, the label becomes part of the text and moves what follows: "cat" after
            // "ab" covers 2 to 5. It gets no selection entry, since no inline state stands behind
            // it.
            content.text += label;
            InlineHighlight muted;
            muted.style.color = style.secondary_color;
            muted.style.font_style = ui::FontStyle::Italic;
            content.highlights.push_back({ ByteRange { offset, content.text.size() }, muted });
            if (image->link) {
                content.links.push_back({ ByteRange { offset, content.text.size() }, *image->link });
            }
        } else if (const auto* object = std::get_if<FlowObjectItem>(&item)) {
            auto box = std::make_shared<InlineObjectBox>();
            box->text = object->text.str();
            // The box is drawn within a line, so breaks become spaces. Each is replaced byte for
            // byte, which keeps offsets into the text valid; "\r\n" gives two spaces.
            std::replace_if(
                box->text.begin(), box->text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
            box->style = object->style;
            box->selected = object->selected;
            box->render = object->render;
            box->mark = object->background;
            if (object->reveal && context.reveal) {
                // The object's text lives in its own box and not in the joined string, so its
                // reveal starts at 0 there.
                box->reveal = RevealAt { context.reveal->report, 0 };
            }
            // Null pixels together with an object set this apart from a picture's box, which has
            // it the other way round.
            boxes.push_back({ offset, nullptr, std::nullopt, std::nullopt, object->link, std::move(box) });
        }
    }
    return flow;
}

namespace {

// Gathers the per-render extras in the paragraph's own offsets and leaves it to inline_flow_items
// to hand them out to the items. As in text_shape, fades and range highlights need a key, while a
// reveal is passed on without one.
ui::AnyElement flow_shape(const Paragraph& paragraph, std::optional<TextLeafKey> key,
                          const NodeContext& context, float scale, ui::App& app) {
    FlowInputs inputs;
    inputs.key = key;
    size_t length = paragraph.text_length();
    if (key && context.stream_fade) {
        inputs.fades = clip_ranges(context.stream_fade->find(*key), 0, length);
    }
    if (key && context.range_highlights) {
        inputs.backgrounds = clip_ranges(context.range_highlights->find(*key), 0, length);
    }
    if (context.reveal) {
        inputs.reveal = *context.reveal;
    }
    FlowContent flow = flow_content(paragraph, inputs, context, scale, app);
    return ui::into_any_element(ui::div()
                                    .id(paragraph_id(key))
                                    .child(InlineFlow(std::move(flow.text), std::move(flow.boxes),
                                                      context.on_link_click, TripleClick::Line)));
}

} // namespace

ui::AnyElement Paragraph::render(std::optional<TextLeafKey> key, const NodeContext& context,
                                 ui::Window& window, ui::App& app) const {
    // The shape is worked out anew on each render, so an edit that adds an image or a code mark
    // switches route by itself. The scale factor goes only to the routes that may decode pictures.
    switch (shape_of(*this)) {
    case Shape::Text:
        return text_shape(*this, key, context, app);
    case Shape::Images:
        return images_shape(*this, key, context, window.scale_factor());
    case Shape::Flow:
        return flow_shape(*this, key, context, window.scale_factor(), app);
    }
    // Reached by no Shape value; it gives the function a result on every path.
    return ui::into_any_element(ui::div());
}

} // namespace velloc
