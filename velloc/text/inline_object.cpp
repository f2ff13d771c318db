#include "velloc/text/inline_object.h"

#include <algorithm>
#include <cmath>

#include "ui/elements/div.h"
#include "ui/text/text_system.h"

namespace velloc {

namespace {

ui::TextStyleRefinement object_text_refinement(const HighlightStyle& style) {
    ui::TextStyleRefinement refinement;
    refinement.color = style.color;
    if (style.color && style.fade_out) {
        refinement.color->a *= 1 - std::clamp(*style.fade_out, 0.0f, 1.0f);
    }
    refinement.font_weight = style.font_weight;
    refinement.font_style = style.font_style;
    refinement.underline = style.underline;
    refinement.strikethrough = style.strikethrough;
    return refinement;
}

} // namespace

void InlineObjectBox::measure(ui::ElementContext& cx) {
    ui::TextStyleRefinement refinement = object_text_refinement(style);
    ui::TextStyle text_style = cx.text_style();
    refinement.apply_to(text_style);
    MeasuredInlineObject& out = measured;
    out.text_style = text_style;
    ui::Pixels line_height = ui::px(std::round(text_style.resolved_line_height().value));
    ui::ShapedLine line =
        cx.text_system().shape_line(text, text_style.font_size, std::vector { text_style.run(text.size()) });
    ui::Pixels ascent = line.ascent();
    ui::Pixels descent = line.descent();
    out.size = { std::max(line.width(), ui::px(1)), std::max(line_height, ascent + descent) };
    out.baseline = ascent + (out.size.height - ascent - descent) / 2;
    out.element = {};
    if (!render) {
        return;
    }
    std::optional<InlineElement> rendered =
        render(InlineRenderContext { text_style, text_style.font_size, line_height, cx.rem_size() },
               cx.window(), cx.app());
    if (!rendered || !rendered->element) {
        return;
    }
    ui::Div wrapper = ui::div().child(std::move(rendered->element));
    wrapper.style_refinement().text = refinement;
    ui::AnyElement element = ui::into_any_element(std::move(wrapper));
    ui::Size<ui::Pixels> size =
        element.layout_as_root({ ui::AvailableSpace::max_content(), ui::AvailableSpace::max_content() }, cx);
    // Without a baseline of its own, the element's bottom sits as far below the baseline as the
    // text's would.
    float baseline = rendered->baseline
                         ? rendered->baseline->value
                         : std::max(size.height.value - (out.size.height - out.baseline).value, 0.0f);
    bool accepted = size.width.value > 0 && size.height.value > 0 && std::isfinite(size.width.value) &&
                    std::isfinite(size.height.value) && std::isfinite(baseline) && baseline >= 0 &&
                    baseline <= size.height.value;
    if (accepted) {
        out.element = std::move(element);
        out.size = size;
        out.baseline = ui::px(baseline);
    }
}

ui::LayoutId InlineObject::request_layout(ui::ElementContext& cx) {
    ui::Size<ui::Pixels> size = m_object->measured.size;
    return cx.request_measured_layout(
        ui::LayoutStyle {},
        [size](ui::Size<std::optional<ui::Pixels>>, ui::Size<ui::AvailableSpace>) { return size; });
}

void InlineObject::prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    if (m_object->measured.element) {
        m_object->measured.element.prepaint_at(bounds.origin, cx);
    }
    m_link_hitbox.reset();
    if (m_link) {
        m_link_hitbox = cx.insert_hitbox(bounds);
        cx.set_cursor_style(ui::CursorStyle::PointingHand, *m_link_hitbox);
    }
}

void InlineObject::paint(ui::Bounds<ui::Pixels> box, ui::ElementContext& cx) {
    const InlineObjectBox& object = *m_object;
    if (object.selected && object.selected->get()) {
        cx.paint_quad(ui::fill(box, m_selection_color));
    }
    if (m_link_hitbox) {
        inline_text::install_link_release({ { m_link_hitbox->id, m_link->url.str() } }, m_on_link_click, cx);
    }
    if (object.measured.element) {
        m_object->measured.element.paint(cx);
        return;
    }
    if (object.style.background_color) {
        cx.paint_quad(ui::fill(box, *object.style.background_color));
    }
    float factor =
        object.measured.size.width.value > 0 ? box.size.width.value / object.measured.size.width.value : 1;
    const ui::TextStyle& style = object.measured.text_style;
    ui::ShapedLine line = cx.text_system().shape_line(object.text, style.font_size * factor,
                                                      std::vector { style.run(object.text.size()) });
    line.paint(cx.scene(), box.origin, ui::LinePaintOptions { box.size.height });
}

} // namespace velloc
