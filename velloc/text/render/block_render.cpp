// How every block kind of a document is laid out: headings, quotations, lists with their
// markers and task boxes, code blocks with highlights and actions, breaks and custom blocks.

#include <algorithm>

#include "ui/elements/canvas.h"
#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "ui/elements/view.h"
#include "ui/scene/path.h"
#include "velloc/text/block_node.h"
#include "velloc/text/inline_flow_element.h"
#include "velloc/text/render/measured_list.h"
#include "velloc/text/render/paragraph_render.h"
#include "velloc/text/utils.h"
#include "velloc/theme.h"

namespace velloc {

// The highlighter is held as well as compared: while the entry lives, no new highlighter can take
// the same address and be mistaken for it.
struct CachedCodeBlockHighlights {
    Ranged<HighlightStyle> highlights;
    std::shared_ptr<const CodeHighlighter> highlighter;
};

namespace {

ui::AnyElement empty() {
    return ui::into_any_element(ui::div());
}

// Blocks stack: their containers are columns whose children take the full width.
ui::Div column() {
    return ui::div().flex().flex_col();
}

// Cell 0 marks text outside tables. Content without a span gets no key, and so no fade, range
// highlight or reveal.
std::optional<TextLeafKey> leaf_key(const std::optional<Span>& span) {
    return span ? std::optional(TextLeafKey { span->start, 0 }) : std::nullopt;
}

// The last block leaves no gap, so its container does not end in empty space.
float gap_of(const BlockRenderOptions& options, const TextViewStyle& style) {
    return options.last ? 0.0f : style.gap;
}

// The element with the gap below it, when there is one.
ui::AnyElement gapped(ui::AnyElement element, float gap_rem) {
    if (gap_rem == 0) {
        return element;
    }
    return ui::into_any_element(column().pb(ui::rems(gap_rem)).child(std::move(element)));
}

struct HeadingLook {
    float size;
    float weight;
};

// Sizes are in pixels. A level outside 1 to 6 looks like plain text of size 14.
HeadingLook heading_look(uint8_t level) {
    switch (level) {
    case 1:
        return { 28, 700 };
    case 2:
        return { 21, 600 };
    case 3:
        return { 17.5f, 600 };
    case 4:
        return { 15.75f, 600 };
    case 5:
        return { 14, 600 };
    case 6:
        return { 14, 500 };
    default:
        return { 14, 400 };
    }
}

ui::AnyElement render_heading(const BlockNode::Heading& heading, const NodeContext& context,
                              ui::Window& window, ui::App& app) {
    const TextViewStyle& style = view_style(context);
    HeadingLook look = heading_look(heading.level);
    ui::Div box = column().pb(ui::rems(0.3f)).text_size(ui::px(look.size)).font_weight(look.weight);
    // Set before the style's own refinement, so that a heading style can still override it.
    box.style_refinement().text.white_space = ui::WhiteSpace::Normal;
    if (style.heading) {
        box.style_refinement().refine((*style.heading)(heading.level));
    }
    // A heading keeps the fixed padding set above instead of the style's gap, whether or not it is
    // the last block.
    return ui::into_any_element(
        std::move(box).child(heading.paragraph.render(leaf_key(heading.span), context, window, app)));
}

// Returns the highlights kept with the code block, or runs the highlighter and stores the result.
// The stored ones count only for the very same highlighter object, so setting a new one recomputes
// them.
Ranged<HighlightStyle> code_highlights(const CodeBlock& code, const NodeContext& context) {
    if (!context.code_highlighter) {
        return {};
    }
    std::shared_ptr<const CachedCodeBlockHighlights> cached = code.highlights->get();
    if (cached && cached->highlighter == context.code_highlighter) {
        return cached->highlights;
    }
    size_t length = code.code().size();
    Ranged<HighlightStyle> kept;
    for (auto& entry : (*context.code_highlighter)(code)) {
        // Ranges that do not fit the text are dropped whole, not clipped: for 10 bytes, 8 to 12
        // goes and an empty 10 to 10 stays.
        if (entry.first.start <= entry.first.end && entry.first.end <= length) {
            kept.push_back(std::move(entry));
        }
    }
    auto made = std::make_shared<const CachedCodeBlockHighlights>(
        CachedCodeBlockHighlights { kept, context.code_highlighter });
    // An empty result is stored too, so a block without highlights does not run the highlighter on
    // each frame.
    code.highlights->set(made);
    return kept;
}

// Lays out the code as one inline flow over a single text. Syntax highlights, fades, range
// backgrounds, the reveal and the selection all use byte offsets into that text, so none of them
// needs shifting.
ui::AnyElement render_code_block(const CodeBlock& code, const BlockRenderOptions& options,
                                 const NodeContext& context, ui::Window& window, ui::App& app) {
    const TextViewStyle& style = view_style(context);
    Theme theme = Theme::global(app);
    ui::Div box = column()
                      .w_full()
                      .min_w_0()
                      .p(ui::rems(0.75f))
                      .bg(style.surface_color)
                      .font_family(theme.tokens.typography.mono_font_family)
                      .text_size(ui::px(theme.tokens.typography.mono.size))
                      .relative();
    // Applied after the defaults above, so the view's code block style wins over them.
    box.style_refinement().refine(style.code_block);

    SharedString text = code.code();
    Ranged<InlineHighlight> highlights;
    for (const auto& [range, highlight] : code_highlights(code, context)) {
        highlights.push_back({ range, InlineHighlight { highlight } });
    }
    std::optional<TextLeafKey> key = leaf_key(code.span);
    // Fades are looked up by key; without a key or without an entry for it the highlights are
    // passed on with no fades.
    const Ranged<float>* fades = key && context.stream_fade ? context.stream_fade->find(*key) : nullptr;
    InlineTextContent content;
    content.text = text.str();
    content.highlights = inline_text::fade_highlights(highlights, fades ? *fades : Ranged<float> {});
    if (key && context.range_highlights) {
        if (const auto* ranges = context.range_highlights->find(*key)) {
            content.backgrounds = *ranges;
        }
    }
    // The code is a single piece that starts at offset 0 of its leaf, so the reveal is looked up
    // over its full length.
    if (context.reveal && key) {
        content.reveal = context.reveal->at(key, 0, text.size());
    }
    // The code block's own state holds the selection, and it spans the whole text.
    content.selections.push_back({ code.state, 0, text.size() });
    content.selection_color = context.style ? context.style->selection_color : theme.tokens.colors.selection;
    box = std::move(box).child(InlineFlow(std::move(content), {}, context.on_link_click));
    // The actions are placed absolutely in the top right corner and cover the code there instead
    // of pushing it down. The box is positioned relative above so that the corner is its own.
    if (context.code_block_actions) {
        box = std::move(box)
                  .id(ui::ElementId("codeblock", code.span ? code.span->start : options.index))
                  .child(ui::div()
                             .id("actions")
                             .absolute()
                             .top(ui::rems(0.5f))
                             .right(ui::rems(0.5f))
                             .bg(style.surface_color)
                             .rounded(ui::px(theme.tokens.radius.md))
                             .child(context.code_block_actions(code, window, app)));
    }
    return gapped(ui::into_any_element(std::move(box)), gap_of(options, style));
}

ui::AnyElement check_mark(ui::Hsla color) {
    // The mark of a 16 by 16 box, "m3.25 8.25 3 3 6.5-7", stroked 1.8 wide.
    return ui::into_any_element(
        ui::canvas([](ui::Bounds<ui::Pixels>, ui::ElementContext&) {},
                   [color](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
                       // Coordinates are scaled by the box's width: at 10 pixels the unit is
                       // 0.625, the first point lies at about 2.03, 5.16 and the stroke is 1.125
                       // wide.
                       float unit = bounds.size.width.value / 16;
                       auto at = [&](float x, float y) {
                           return ui::Point<ui::Pixels> { bounds.origin.x + ui::px(x * unit),
                                                          bounds.origin.y + ui::px(y * unit) };
                       };
                       auto path = ui::PathBuilder::stroke(ui::px(1.8f * unit))
                                       .move_to(at(3.25f, 8.25f))
                                       .line_to(at(6.25f, 11.25f))
                                       .line_to(at(12.75f, 4.25f))
                                       .build();
                       if (path) {
                           cx.paint_path(std::move(*path), color);
                       }
                   })
            .size(ui::rems(0.625f)));
}

// Each item becomes a column of rows. The block that opens the item shares a row with the marker
// or task box, later blocks are indented to stand under it, and nested lists come back here
// through render_block one level deeper.
ui::AnyElement render_list(const BlockNode::List& list, const BlockRenderOptions& options,
                           const NodeContext& context, ui::Window& window, ui::App& app) {
    const TextViewStyle& style = view_style(context);
    // Passed down to the item rows, where it sets the height of the task box's holder.
    ui::Pixels line_height = ui::text_style(window).resolved_line_height();
    ui::Div container = column().w_full().min_w_0().pb(ui::rems(gap_of(options, style)));
    // Counts list items only, so another kind of child does not use up a number; `position` counts
    // every child.
    size_t n = 0;
    for (size_t position = 0; position < list.children.size(); ++position) {
        const auto* item = list.children[position].get<BlockNode::ListItem>();
        if (!item) {
            container = std::move(container).child(ui::div());
            continue;
        }
        ui::Div item_box = column().w_full().min_w_0();
        if (item->spread) {
            item_box = std::move(item_box).child(ui::div());
        }
        // `inner` is for the blocks inside the item: one level deeper, and marked last so that
        // they add no gap of their own. It also records whether the item has a task box.
        BlockRenderOptions inner { list.start,   position, options.depth + 1, item->checked.has_value(),
                                   list.ordered, true };
        // The item's own marker uses the depth and task setting of the list it belongs to, not
        // those of its contents.
        BlockRenderOptions row_options { list.start,           position,     options.depth,
                                         options.in_task_item, list.ordered, options.last };
        std::vector<ui::AnyElement> rows;
        for (size_t i = 0; i < item->children.size(); ++i) {
            const BlockNode& child = item->children[i];
            bool follows_list = i > 0 && item->children[i - 1].get<BlockNode::List>();
            if (child.get<Paragraph>()) {
                ui::AnyElement element = child.render_block(inner, context, window, app);
                // A paragraph that follows another block, but not a nested list, is joined with
                // the previous row into one column, indented and without a marker. The check for
                // empty `rows` matters because earlier children may have been skipped, and
                // `back()` needs a row.
                if (i > 0 && !follows_list && !rows.empty()) {
                    ui::AnyElement last = std::move(rows.back());
                    rows.pop_back();
                    rows.push_back(ui::into_any_element(column()
                                                            .child(std::move(last))
                                                            .child(column()
                                                                       .w_full()
                                                                       .pl(ui::rems(1))
                                                                       .overflow_hidden()
                                                                       .child(std::move(element)))));
                } else {
                    rows.push_back(BlockNode::render_list_item_row(std::move(element), n, row_options,
                                                                   item->checked, style, line_height));
                }
            } else if (child.get<BlockNode::List>()) {
                // The left margin shifts the whole nested list, so each level adds its own step to
                // the indent.
                rows.push_back(ui::into_any_element(
                    column().ml(ui::rems(1)).child(child.render_block(inner, context, window, app))));
            } else if (child.get<BlockNode::ListItem>() || child.get<BlockNode::LineBreak>() ||
                       child.get<BlockNode::Definition>() || child.get<BlockNode::Empty>()) {
                // These kinds add no row, but they still count in `i`.
                continue;
            } else {
                ui::AnyElement element = child.render_block(inner, context, window, app);
                // Other blocks, such as code or a quotation, share the marker's row only as the
                // item's very first child; later ones are just indented.
                if (i == 0) {
                    rows.push_back(BlockNode::render_list_item_row(std::move(element), n, row_options,
                                                                   item->checked, style, line_height));
                } else {
                    rows.push_back(ui::into_any_element(column()
                                                            .w_full()
                                                            .min_w_0()
                                                            .pl(ui::rems(1))
                                                            .overflow_hidden()
                                                            .child(std::move(element))));
                }
            }
        }
        // The rows are added only now, because a later paragraph may still have to be merged into
        // the row before it.
        for (auto& row : rows) {
            item_box = std::move(item_box).child(std::move(row));
        }
        container = std::move(container).child(std::move(item_box));
        ++n;
    }
    return ui::into_any_element(std::move(container));
}

// With `last_only_for_last`, used by quotations, only the final child is marked last, so the gap
// stays between the children and not below them. Otherwise, as for a root, each child gets its own
// index and takes over the parent's `last`.
ui::AnyElement render_children(const std::vector<BlockNode>& children, BlockRenderOptions options,
                               bool last_only_for_last, const NodeContext& context, ui::Window& window,
                               ui::App& app) {
    ui::Div container = column();
    for (size_t i = 0; i < children.size(); ++i) {
        BlockRenderOptions child = options;
        if (last_only_for_last) {
            child.last = i + 1 == children.size();
        } else {
            child.index = i;
        }
        container = std::move(container).child(children[i].render_block(child, context, window, app));
    }
    return ui::into_any_element(std::move(container));
}

} // namespace

// Puts the marker and the content side by side. A `checked` value, true or false, gives a task box
// instead of a marker. Without one the usual marker is drawn, except in a list that lies inside a
// task item, where the content stands alone.
ui::AnyElement BlockNode::render_list_item_row(ui::AnyElement element, size_t item_number,
                                               const BlockRenderOptions& row_options,
                                               std::optional<bool> checked, const TextViewStyle& style,
                                               ui::Pixels line_height) {
    ui::Div row = ui::div().flex().flex_row().w_full().min_w_0().relative().items_start().content_start();
    if (checked) {
        ui::Div inner = ui::div()
                            .flex()
                            .size(ui::rems(0.875f))
                            .items_center()
                            .justify_center()
                            .border_1()
                            .border_color(style.text_color);
        // The box is filled with the text colour, so the tick takes the opposite tone: black in a
        // dark style, white otherwise.
        if (*checked) {
            inner = std::move(inner)
                        .bg(style.text_color)
                        .child(check_mark(style.dark ? ui::black() : ui::white()));
        }
        // The holder is exactly one line high and centres the box in it, so the box lines up with
        // the first line even when the content wraps to several.
        row = std::move(row).child(ui::div()
                                       .flex()
                                       .h(line_height)
                                       .mr(ui::rems(0.375f))
                                       .flex_none()
                                       .items_center()
                                       .justify_center()
                                       .child(std::move(inner)));
    } else if (!row_options.in_task_item) {
        row = std::move(row).child(utils::list_item_prefix(item_number, row_options.list_start,
                                                           row_options.ordered, row_options.depth));
    }
    // The content takes the remaining width and may shrink below its natural width, so long text
    // wraps or is cut off instead of widening the row.
    return ui::into_any_element(
        std::move(row).child(column().flex_1().min_w_0().overflow_hidden().child(std::move(element))));
}

// Picks the layout by the kind of node held in `value`. Lists and code blocks apply the gap
// themselves, headings use their own padding, and tables are handed the index without a gap; the
// gap of the other drawn kinds is added here. Containers call back into this method for their
// children.
ui::AnyElement BlockNode::render_block(const BlockRenderOptions& options, const NodeContext& context,
                                       ui::Window& window, ui::App& app) const {
    const TextViewStyle& style = view_style(context);
    float gap = gap_of(options, style);
    return std::visit(
        [&](const auto& node) -> ui::AnyElement {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, Root>) {
                return render_children(node.children, options, false, context, window, app);
            } else if constexpr (std::is_same_v<T, Paragraph>) {
                return gapped(node.render(leaf_key(node.span), context, window, app), gap);
            } else if constexpr (std::is_same_v<T, Heading>) {
                return render_heading(node, context, window, app);
            } else if constexpr (std::is_same_v<T, Blockquote>) {
                ui::Div quote =
                    column()
                        .w_full()
                        .text_color(style.secondary_color)
                        .border_l(ui::px(3))
                        .border_color(style.border_color)
                        .p_x(ui::rems(1))
                        .child(render_children(node.children, options, true, context, window, app));
                return gapped(ui::into_any_element(std::move(quote)), gap);
            } else if constexpr (std::is_same_v<T, List>) {
                return render_list(node, options, context, window, app);
            } else if constexpr (std::is_same_v<T, CodeBlock>) {
                return render_code_block(node, options, context, window, app);
            } else if constexpr (std::is_same_v<T, MarkdownNode>) {
                ui::AnyElement element = context.extensions
                                             ? context.extensions->render_block(node, window, app)
                                             : ui::AnyElement();
                // Without extensions, or when they return no element, the node's text is shown as
                // it is, so its content does not vanish.
                if (!element) {
                    element = ui::into_any_element(column().child(node.text.str()));
                }
                return ui::into_any_element(column().pb(ui::rems(gap)).child(std::move(element)));
            } else if constexpr (std::is_same_v<T, Table>) {
                return render_table(options.index, context, window, app);
            } else if constexpr (std::is_same_v<T, ThematicBreak>) {
                return gapped(ui::into_any_element(ui::div().h(ui::px(2)).bg(style.border_color)), gap);
            } else {
                // List items outside a list, line breaks, definitions and empty nodes end here.
                // They still return an element, so a block's place in its container is kept.
                return empty();
            }
        },
        value);
}

namespace {

// Only the index and `last` depend on the position; the other options keep their defaults. Both
// ways of rendering the root use this, so a block gets the same options in each.
BlockRenderOptions top_level_options(size_t index, size_t count) {
    BlockRenderOptions options;
    options.index = index;
    options.last = index + 1 == count;
    return options;
}

// What a block's measured height depends on: its source as written, or its text when it has no
// source (HTML).
uint64_t block_signature(const BlockNode& block, std::string_view source) {
    std::optional<Span> span = block.span();
    uint64_t kind = block.value.index();
    // A span that does not fit the source is treated like a missing one; cutting by it could read
    // past the end.
    if (span && span->start <= span->end && span->end <= source.size()) {
        // The kind is mixed in because the same text needs another height as another kind of
        // block.
        return std::hash<std::string_view>()(source.substr(span->start, span->end - span->start)) ^ kind;
    }
    return std::hash<std::string>()(block.text_by_kind(TextKind::Plain)) ^ (kind << 1);
}

} // namespace

// With a list state, the order of the steps matters: the state is first fitted to the block count,
// then checked against the style and renderers, then against the blocks' content, and only then
// handed to the list. Heights that no longer apply are thus gone before the list uses them.
ui::AnyElement ParsedDocument::render_root(const MeasuredListState* list_state, const NodeContext& context,
                                           ui::Window& window, ui::App& app) const {
    const auto& top = *blocks;
    // Without a state every block is built on each call, so the cost grows with the document.
    if (!list_state) {
        ui::Div container = column();
        for (size_t i = 0; i < top.size(); ++i) {
            container = std::move(container).child(
                top[i].render_block(top_level_options(i, top.size()), context, window, app));
        }
        return ui::into_any_element(std::move(container));
    }
    MeasuredListState state = *list_state;
    // Heights are kept by block index, so they mean nothing once the count differs.
    if (state.item_count() != top.size()) {
        state.reset(top.size());
    }
    // Blocks are measured again under another view style or renderer registry; a copy of the same
    // style keeps the heights.
    using Appearance =
        std::pair<std::shared_ptr<const TextViewStyle>, std::shared_ptr<const MarkdownExtensions>>;
    auto style = shared_view_style(context);
    auto last = std::static_pointer_cast<const Appearance>(state.appearance());
    // The pointers are compared first; the styles themselves are compared only when the pointers
    // differ.
    bool same_style = last && (last->first == style || *last->first == *style);
    // The same registry object counts as unchanged, and so do two different ones with equal
    // revisions. If just one of them is null, they differ.
    bool same_renderers =
        last &&
        (last->second == context.extensions ||
         (last->second && context.extensions && last->second->revision == context.extensions->revision));
    if (!same_style || !same_renderers) {
        // On the first call no appearance has been recorded, so there is nothing to invalidate and
        // it is only stored.
        if (last) {
            state.invalidate_all();
        }
        state.set_appearance(std::make_shared<const Appearance>(style, context.extensions));
    }
    // A new parse may keep the block count but change blocks: those are measured again.
    if (!state.owner_invalidates() && !state.is_signed_from(blocks)) {
        std::vector<uint64_t> signatures;
        signatures.reserve(top.size());
        for (const BlockNode& block : top) {
            signatures.push_back(block_signature(block, source.view()));
        }
        state.update_signatures(std::move(signatures), blocks);
    }
    // The function outlives this call inside the list, so it owns what it uses: a share in the
    // blocks, which keeps them alive even if the document gets new ones, and one shared copy of
    // the context, which is not copied again along with the function.
    auto render_item = [blocks = blocks, context = std::make_shared<const NodeContext>(context)](
                           size_t index, ui::Window& window, ui::App& app) {
        // The count is read from the captured blocks, so `last` agrees with the list that `index`
        // refers to.
        return (*blocks)[index].render_block(top_level_options(index, blocks->size()), *context, window, app);
    };
    return ui::into_any_element(column().w_full().h_full().child(
        MeasuredList(ui::ElementId("document-list"), std::move(state), std::move(render_item))));
}

} // namespace velloc
