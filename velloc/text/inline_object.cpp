/*
 * Gives an inline object a size and baseline to flow with, then draws it where the flow put it.
 * `measure` leaves its results in the box that the element shares, and layout, prepaint and paint
 * read them from there, so it has to run first. Prepaint makes the hitbox that paint needs for
 * cursors, links and clicks. Paint settles the shared selected flag from the text view's state
 * before it draws, and a double or triple click writes to both the flag and the view.
 */
#include "velloc/text/inline_object.h"

#include <algorithm>
#include <cmath>

#include "ui/elements/div.h"
#include "ui/text/text_system.h"
#include "ui/window.h"
#include "velloc/global_state.h"
#include "velloc/text/text_view_state.h"
#include "velloc/text_selection/projection.h"

namespace velloc {

namespace {

// The fade scales the alpha of the style's own colour: alpha 0.8 with a fade of 0.25 gives 0.6,
// and a fade above 1 counts as 1. The background is left out because `paint` fills it behind the
// chip.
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

// The text's metrics are stored first and stand as the result on each early return; an element
// replaces them at the very end, once it has passed the checks.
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
    // Space beyond the glyphs is split evenly above and below: ascent 12 and descent 4 in a line
    // of 20 put the baseline at 12 + 4 / 2 = 14.
    out.baseline = ascent + (out.size.height - ascent - descent) / 2;
    // Drops the element of an earlier measure, so that a renderer that now gives nothing leaves
    // the chip and not a stale element.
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
    // The wrapper carries the object's text style, so that text inside the renderer's element can
    // inherit it.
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
    // With a text 20 high and its baseline at 14, an element 30 high that names no baseline gets
    // 30 - 6 = 24 and passes. An empty or non-finite size, or a baseline outside the element,
    // keeps the text's metrics and the chip.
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
    // The callback answers with the size found by `measure`, whatever space is offered, and holds
    // it by value so that it does not depend on this element.
    return cx.request_measured_layout(
        ui::LayoutStyle {},
        [size](ui::Size<std::optional<ui::Pixels>>, ui::Size<ui::AvailableSpace>) { return size; });
}

void InlineObject::prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    if (m_object->measured.element) {
        m_object->measured.element.prepaint_at(bounds.origin, cx);
    }
    m_hitbox = cx.insert_hitbox(bounds);
    if (m_object->reveal) {
        inline_text::report_reveal(bounds, *m_object->reveal, cx);
    }
    if (m_link) {
        cx.set_cursor_style(ui::CursorStyle::PointingHand, m_hitbox);
    }
}

// Overwrites the shared flag on each paint, so an object that no gesture covers any more becomes
// unselected. A frozen selection leaves the flag as it was, but select-all is tested earlier and
// still wins.
void InlineObject::update_selected(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    auto view = current_text_view(cx.app());
    if (!view || !m_object->selected) {
        return;
    }
    const TextViewState& state = view->read(cx.app());
    if (!state.selectable) {
        return;
    }
    bool selected = false;
    if (state.all_selected()) {
        selected = true;
    } else if (state.selection_frozen()) {
        return;
    } else if (const auto& click = state.multi_click()) {
        // The click is stored relative to the view, and to its scrolled content when it scrolls.
        // With the view at y 100 and a scroll offset of -40, a stored y of 90 is 150 in the
        // window.
        ui::Point<ui::Pixels> offset = state.bounds().origin;
        if (state.scrollable) {
            auto scroll = state.list_state().scroll_handle().offset();
            offset = { offset.x + scroll.x, offset.y + scroll.y };
        }
        if (click->granularity == MultiClick::Granularity::Line) {
            if (click->line) {
                ui::Bounds<ui::Pixels> line {
                    { click->line->origin.x + offset.x, click->line->origin.y + offset.y }, click->line->size
                };
                // The object's centre decides, so one that sticks out of the line's box a little
                // still belongs to the line.
                selected = line.contains({ bounds.origin.x + bounds.size.width * 0.5f,
                                           bounds.origin.y + bounds.size.height * 0.5f });
            }
        } else {
            selected = bounds.contains({ click->point.x + offset.x, click->point.y + offset.y });
        }
    } else if (auto ends = inline_text::view_selection_ends(state, cx.app())) {
        // Tests the slot, which has the row's height, and not the object's own box, so that a low
        // object is selected together with the text beside it.
        selected = point_in_text_selection(m_line_slot.origin.x.value, m_line_slot.origin.y.value,
                                           m_line_slot.size.width.value, ends->first, ends->second,
                                           m_line_slot.size.height.value);
    }
    m_object->selected->with([&](bool& flag) { flag = selected; });
}

void InlineObject::install_multi_click(ui::ElementContext& cx) {
    auto view = current_text_view(cx.app());
    if (!view || !view->read(cx.app()).selectable) {
        return;
    }
    if (!m_link) {
        cx.set_cursor_style(ui::CursorStyle::IBeam, m_hitbox);
    }
    // A press on the object is inside the view's text for the window selection.
    ui::Bounds<ui::Pixels> area = m_hitbox.bounds;
    // Reports just the part inside the content mask; an object clipped away entirely adds no
    // rectangle.
    if (auto mask = cx.content_mask()) {
        area = area.intersect(mask->bounds);
    }
    if (area.size.width.value > 0 && area.size.height.value > 0) {
        view->read(cx.app()).selection_adapter().frame()->text_rects.push_back(area);
    }
    // The listener keeps copies of the text, line box and hitbox id and a handle to the flag, so
    // it does not refer back to this element.
    cx.on_mouse_event<ui::MouseDownEvent>(
        [hitbox = m_hitbox.id, view = *view, current = cx.current_view(), selected = m_object->selected,
         text = m_object->text, line_box = m_line_box](
            const ui::MouseDownEvent& event, ui::DispatchPhase phase, ui::Window& window, ui::App& app) {
            if (phase != ui::DispatchPhase::Bubble || event.button != ui::MouseButton::Left ||
                (event.click_count != 2 && event.click_count != 3) ||
                !ui::element_window(window).hitbox_contains(hitbox, event.position)) {
                return;
            }
            GlobalState::suppress_text_selection_now(app);
            // The flag alone would not last, since the next paint recomputes it from the view; the
            // multi-click is therefore stored there as well.
            if (selected) {
                selected->with([](bool& flag) { flag = true; });
            }
            view.update(app, [&](TextViewState& state, ui::Context<TextViewState>& cx) {
                if (event.click_count == 3) {
                    state.set_multi_click_line(line_box, cx.app());
                } else {
                    // The whole text is passed as the word, because the object cannot be selected
                    // in part.
                    state.set_multi_click_selection(MultiClick::Granularity::Word, text, event.position,
                                                    cx.app());
                }
                cx.notify();
            });
            if (current) {
                app.notify(*current);
            }
            window.refresh();
        });
}

void InlineObject::paint(ui::Bounds<ui::Pixels> box, ui::ElementContext& cx) {
    const InlineObjectBox& object = *m_object;
    // Comes before the fills, because the selection fill below reads the flag that this call
    // stores.
    update_selected(box, cx);
    bool chip = !object.measured.element;
    if (chip && object.style.background_color) {
        cx.paint_quad(ui::fill(box, *object.style.background_color));
    }
    if (object.mark) {
        cx.paint_quad(ui::fill(box, *object.mark));
    }
    if (object.selected && object.selected->get()) {
        cx.paint_quad(ui::fill(box, m_selection_color));
    }
    if (m_link) {
        inline_text::install_link_release({ { m_hitbox.id, m_link->url.str() } }, m_on_link_click, cx);
    }
    install_multi_click(cx);
    if (!chip) {
        m_object->measured.element.paint(cx);
        return;
    }
    // A box narrower than measured shrinks the font by the same ratio: 50 of 100 pixels turns size
    // 16 into 8. The text is then shaped again at that size.
    float factor =
        object.measured.size.width.value > 0 ? box.size.width.value / object.measured.size.width.value : 1;
    const ui::TextStyle& style = object.measured.text_style;
    ui::ShapedLine line = cx.text_system().shape_line(object.text, style.font_size * factor,
                                                      std::vector { style.run(object.text.size()) });
    line.paint(cx.scene(), box.origin, ui::LinePaintOptions { box.size.height });
}

} // namespace velloc
