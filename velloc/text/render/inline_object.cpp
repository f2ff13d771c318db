// Custom inline objects of an inline text: measured with the text's style when the layout is
// requested, then drawn as their renderer's element or as a chip of their text.

#include "velloc/text/render/inline_text.h"

#include <algorithm>
#include <cmath>

#include "ui/elements/div.h"

namespace velloc {

namespace {

// Carries a highlight's text attributes into a refinement that changes only the fields the
// highlight sets. The fade scales the alpha of the highlight's own colour, so 0.3 leaves 0.7 of
// it. The background is left out because paint_object fills it behind the chip.
ui::TextStyleRefinement text_refinement(const HighlightStyle& style) {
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

// Must run before the layout inputs are collected, because each object's size, baseline and having
// an element are part of them. Every object is first measured as a chip of its text, and an
// element from its renderer replaces those numbers only if it passes the checks below.
void InlineText::measure_objects(ui::ElementContext& cx) {
    for (InlineBox& box : m_content.boxes) {
        if (!box.object) {
            continue;
        }
        InlineObjectBox& object = *box.object;
        ui::TextStyleRefinement refinement = text_refinement(object.style);
        ui::TextStyle style = cx.text_style();
        refinement.apply_to(style);
        object.text_style = style;
        ui::Pixels line_height = ui::px(std::round(style.resolved_line_height().value));
        ui::ShapedLine line = cx.text_system().shape_line(object.text, style.font_size,
                                                          std::vector { style.run(object.text.size()) });
        ui::Pixels ascent = line.ascent();
        ui::Pixels descent = line.descent();
        // At least one pixel wide, so empty text still takes up a box, and tall enough for glyphs
        // that exceed the line height.
        object.size = { std::max(line.width(), ui::px(1)), std::max(line_height, ascent + descent) };
        // The spare height is split evenly above and below the text: ascent 12 and descent 4 in a
        // height of 20 put the baseline at 12 + 4 / 2 = 14.
        object.baseline = ascent + (object.size.height - ascent - descent) / 2;
        // Drops the element of an earlier measurement, so that a renderer which now declines falls
        // back to the chip.
        object.element = {};
        if (!object.render) {
            continue;
        }
        std::optional<InlineElement> rendered =
            object.render(InlineRenderContext { style, style.font_size, line_height, cx.rem_size() },
                          cx.window(), cx.app());
        if (!rendered || !rendered->element) {
            continue;
        }
        ui::Div wrapper = ui::div().child(std::move(rendered->element));
        wrapper.style_refinement().text = refinement;
        ui::AnyElement element = ui::into_any_element(std::move(wrapper));
        ui::Size<ui::Pixels> size = element.layout_as_root(
            { ui::AvailableSpace::max_content(), ui::AvailableSpace::max_content() }, cx);
        // Without a baseline of its own, the element's bottom sits as far below the baseline as the
        // text's would.
        float baseline =
            rendered->baseline
                ? rendered->baseline->value
                : std::max(size.height.value - (object.size.height - object.baseline).value, 0.0f);
        // An empty or non-finite size, or a baseline outside the element, would spoil the row's
        // height. Such an element is dropped and the chip's measurements stand.
        bool accepted = size.width.value > 0 && size.height.value > 0 && std::isfinite(size.width.value) &&
                        std::isfinite(size.height.value) && std::isfinite(baseline) && baseline >= 0 &&
                        baseline <= size.height.value;
        if (accepted) {
            object.element = std::move(element);
            object.size = size;
            object.baseline = ui::px(baseline);
        }
    }
}

// The selection fill goes first so that it lies beneath the element or chip. An element must
// already have been placed by prepaint.
void InlineText::paint_object(InlineObjectBox& object, ui::Bounds<ui::Pixels> box, ui::ElementContext& cx) {
    if (object.selected && object.selected->get()) {
        cx.paint_quad(ui::fill(box, m_content.selection_color));
    }
    if (object.element) {
        object.element.paint(cx);
        return;
    }
    if (object.style.background_color) {
        cx.paint_quad(ui::fill(box, *object.style.background_color));
    }
    // The chip's text, scaled with its box when the row was too narrow for it.
    float factor = object.size.width.value > 0 ? box.size.width.value / object.size.width.value : 1;
    // The size is the measured one times the factor: a chip 200 wide in a box of 100 turns a 16
    // pixel font into 8.
    ui::TextStyle style = object.text_style;
    ui::ShapedLine line = cx.text_system().shape_line(object.text, style.font_size * factor,
                                                      std::vector { style.run(object.text.size()) });
    line.paint(cx.scene(), box.origin, ui::LinePaintOptions { box.size.height });
}

} // namespace velloc
