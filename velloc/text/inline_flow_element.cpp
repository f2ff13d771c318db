/*
 * Carries a flow through one frame: `request_layout` measures the objects, reclaims retained
 * layouts and registers a measuring callback, `prepaint` places objects and link hitboxes, and
 * `paint` draws and hands the layouts on. The three share `m_layouts`, which `layout_for` fills on
 * a miss, so a width laid out while measuring need not be laid out again. `prepaint` and `paint`
 * walk the same rows and pieces in the same order, which is how a placed object finds its box
 * again.
 */
#include "velloc/text/inline_flow_element.h"

#include <algorithm>

#include "ui/text/text_system.h"

namespace velloc {

// Widths must be equal exactly, and no width matches only no width. The result points into the
// vector, so it holds only until the next lookup or insertion, either of which may move the
// entries.
const InlineFlowLayout* InlineFlowLayouts::find(std::optional<ui::Pixels> width) {
    for (size_t i = 0; i < m_layouts.size(); ++i) {
        if (m_layouts[i].width == width) {
            if (i + 1 != m_layouts.size()) {
                // Moves the hit to the end and keeps the order of the rest: widths 100, 200, 300
                // become 200, 300, 100 after a hit on 100. The front is thus the one used longest
                // ago.
                std::rotate(m_layouts.begin() + std::ptrdiff_t(i), m_layouts.begin() + std::ptrdiff_t(i) + 1,
                            m_layouts.end());
            }
            return &m_layouts.back();
        }
    }
    return nullptr;
}

const InlineFlowLayout& InlineFlowLayouts::push_layout(InlineFlowLayout layout) {
    if (m_layouts.size() >= capacity) {
        m_layouts.erase(m_layouts.begin());
    }
    m_layouts.push_back(std::move(layout));
    return m_layouts.back();
}

// Only the width is the key, so callers must pass the same style throughout a frame. A reference
// from an earlier call may show another layout after this one.
const InlineFlowLayout& InlineFlow::layout_for(ui::TextSystem& text_system, const ui::TextStyle& style,
                                               std::optional<ui::Pixels> width) {
    if (const InlineFlowLayout* found = m_layouts.find(width)) {
        return *found;
    }
    const InlineTextContent& text = m_text.content();
    return m_layouts.push_layout(
        inline_flow::layout_measured_flow(text_system, text.text, text.highlights, m_boxes, style, width));
}

const InlineStateHandle* InlineFlow::retained_key() const {
    for (const SelectionSource& source : m_text.content().selections) {
        if (source.state) {
            return &source.state;
        }
    }
    return nullptr;
}

// The inputs serve as the once-only flag: a second call does nothing until `request_layout` sets
// them again. Moving from them leaves the optional engaged, hence the reset.
void InlineFlow::retain_layouts() {
    if (m_inputs) {
        inline_text::retain_layouts(retained_key(), std::move(*m_inputs), m_layouts.take());
        m_inputs.reset();
    }
}

ui::LayoutId InlineFlow::request_layout(ui::ElementContext& cx) {
    // Objects come first, because both the inputs below and the layout itself read their measured
    // sizes.
    for (InlineBox& box : m_boxes) {
        if (box.object) {
            box.object->measure(cx);
        }
    }
    ui::TextSystem* ts = &cx.text_system();
    ui::TextStyle style = cx.text_style();
    const InlineTextContent& text = m_text.content();
    inline_text::LayoutInputs inputs { text.text, style, text.highlights, {} };
    for (const InlineBox& box : m_boxes) {
        inline_text::LayoutInputs::Box kept { box.at,          box.width, box.height, box.natural,
                                              box.image.get(), {},        {},         false };
        if (box.object) {
            kept.object_size = box.object->measured.size;
            kept.object_baseline = box.object->measured.baseline;
            // Part of the inputs because `measure_box` shrinks an object to the row only when it
            // has no element.
            kept.object_element = bool(box.object->measured.element);
        }
        inputs.boxes.push_back(kept);
    }
    // The inputs are compared here before they are moved into `m_inputs` for the hand-over at the
    // end of `paint`.
    m_layouts.reset(inline_text::take_retained_layouts(retained_key(), inputs));
    m_inputs = std::move(inputs);
    // The callback may run after this function returns, so the style is copied into it; the
    // element itself is captured by pointer and must still be there.
    return cx.request_measured_layout(
        ui::LayoutStyle {},
        [this, ts, style](ui::Size<std::optional<ui::Pixels>> known, ui::Size<ui::AvailableSpace> available) {
            if (available.width.kind == ui::AvailableSpace::Kind::MinContent && !known.width &&
                style.white_space == ui::WhiteSpace::Normal) {
                const InlineTextContent& text = m_text.content();
                return inline_flow::min_content_size(*ts, text.text, text.highlights, m_boxes, style);
            }
            // A known width wins over the room available; with neither, the flow is laid out
            // unwrapped.
            std::optional<ui::Pixels> width = known.width;
            if (!width && available.width.is_definite()) {
                width = ui::px(available.width.value);
            }
            const InlineFlowLayout& laid_out = layout_for(*ts, style, width);
            // Rounded up so that a parent granting exactly this width does not make the text wrap:
            // 120.3 is asked for as 121.
            return ui::Size<ui::Pixels> { laid_out.widest.ceil(), laid_out.height };
        });
}

void InlineFlow::prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    m_image_link_areas.clear();
    m_objects.clear();
    bool boxes_to_place = std::any_of(m_boxes.begin(), m_boxes.end(),
                                      [](const InlineBox& box) { return box.object || box.link; });
    const InlineFlowLayout* laid_out = nullptr;
    // Without links, a reveal or boxes to place, nothing here needs positions, and the text is
    // given no layout until `paint`.
    if (!m_text.content().links.empty() || m_text.content().reveal || boxes_to_place) {
        laid_out = &layout_for(cx.text_system(), cx.text_style(), bounds.size.width);
    }
    m_text.set_layout(laid_out);
    m_text.prepaint(bounds, cx);
    if (!boxes_to_place) {
        return;
    }
    ui::TextAlign align = cx.text_style().align;
    ui::Hsla selection_color = m_text.content().selection_color;
    ui::Pixels y = bounds.origin.y;
    for (const InlineFlowLayout::Row& row : laid_out->rows) {
        ui::Pixels x = bounds.origin.x + inline_flow::align_shift(align, bounds.size.width, row.width);
        for (const InlineFlowLayout::Piece& piece : row.pieces) {
            if (piece.line) {
                continue;
            }
            const InlineBox& box = m_boxes[piece.box];
            ui::Bounds<ui::Pixels> area { { x + piece.x, row.box_top(y, piece) }, piece.box_size };
            if (box.object) {
                // The slot is the object's own width at full row height, and the line spans the
                // whole flow, while `area` is just the object's box.
                ui::Bounds<ui::Pixels> slot { { area.origin.x, y }, { area.size.width, row.height } };
                ui::Bounds<ui::Pixels> line { { bounds.origin.x, y }, { bounds.size.width, row.height } };
                InlineObject object = InlineObject(box.object, selection_color)
                                          .link(box.link, m_on_link_click)
                                          .placed(slot, line);
                object.prepaint(area, cx);
                m_objects.push_back({ std::move(object), area });
            } else if (box.link) {
                m_image_link_areas.push_back({ cx.insert_hitbox(area), piece.box });
            }
        }
        y += row.height;
    }
    for (const ImageLinkArea& area : m_image_link_areas) {
        cx.set_cursor_style(ui::CursorStyle::PointingHand, area.hitbox);
    }
}

void InlineFlow::paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    // A flow out of view still paints when a reveal is pending. The early return comes before the
    // guard below, so it hands no layouts on.
    if (!cx.is_visible(bounds) && !m_text.content().reveal) {
        return;
    }
    // The layouts go on to the next frame however this paint ends.
    struct RetainAtEnd {
        InlineFlow* flow;
        // Moves the layouts away, so it must run after the last use of `laid_out`; being declared
        // first, the guard is destroyed last.
        ~RetainAtEnd() { flow->retain_layouts(); }
    } retain_at_end { this };
    const InlineFlowLayout& laid_out = layout_for(cx.text_system(), cx.text_style(), bounds.size.width);
    if (!m_boxes.empty()) {
        ui::TextAlign align = cx.text_style().align;
        size_t next_object = 0;
        ui::Pixels y = bounds.origin.y;
        for (const InlineFlowLayout::Row& row : laid_out.rows) {
            ui::Pixels x = bounds.origin.x + inline_flow::align_shift(align, bounds.size.width, row.width);
            bool visible = cx.is_visible({ { x, y }, { row.width, row.height } });
            for (const InlineFlowLayout::Piece& piece : row.pieces) {
                if (piece.line) {
                    continue;
                }
                const InlineBox& box = m_boxes[piece.box];
                if (box.object) {
                    // Objects were placed in the same order by prepaint.
                    if (visible && next_object < m_objects.size()) {
                        m_objects[next_object].element.paint(m_objects[next_object].bounds, cx);
                    }
                    // Counted in hidden rows too, or the objects of later rows would be painted
                    // from the wrong entries.
                    ++next_object;
                } else if (box.image && visible) {
                    cx.paint_image(ui::Image {
                        { { x + piece.x, row.box_top(y, piece) }, piece.box_size }, {}, box.image });
                }
            }
            y += row.height;
        }
    }
    // Set again because `prepaint` may have passed null, and a lookup may have moved the layouts
    // since.
    m_text.set_layout(&laid_out);
    m_text.paint(bounds, cx);
    if (m_image_link_areas.empty()) {
        return;
    }
    std::vector<std::pair<uint32_t, std::string>> targets;
    for (const ImageLinkArea& area : m_image_link_areas) {
        targets.emplace_back(area.hitbox.id, m_boxes[area.box].link->url.str());
    }
    inline_text::install_link_release(std::move(targets), m_on_link_click, cx);
}

} // namespace velloc
