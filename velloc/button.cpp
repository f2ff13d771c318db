#include "velloc/button.h"

#include "ui/elements/view.h"
#include "velloc/styled.h"

namespace velloc {

Button::Button(ui::ElementId id) : m_base(ui::div().id(id)), m_id(std::move(id)) {}

ui::FocusHandle keyed_focus_handle(ui::Window& window, ui::App& app, const ui::ElementId& id,
                                   const char* name) {
    ui::ElementContext& cx = ui::current_element_context(window);
    return cx.with_global_id(id, [&] {
        return cx.with_global_id(ui::ElementId(name), [&] {
            return *cx.element_state<ui::FocusHandle>([&] { return app.new_focus_handle(); });
        });
    });
}

ui::AnyElement Button::render(ui::Window& window, ui::App& app) && {
    // Read even when unused, so the handle survives frames in which the button is disabled.
    ui::FocusHandle keyed = keyed_focus_handle(window, app, m_id, "button-focus");
    ui::FocusHandle focus = m_focus_handle ? *m_focus_handle : keyed;

    ui::StyleRefinement merged;
    merged.refine(m_style);
    if (m_selected) {
        merged.refine(m_styles.selected);
    }
    if (m_disabled) {
        merged.refine(m_styles.disabled);
    }

    ui::Div base = std::move(m_base).flex().items_center().justify_center().line_height_relative(1.0f);
    if (m_focusable && !m_disabled) {
        focus.tab_index(m_tab_index).tab_stop(m_tab_stop);
        base = std::move(base).track_focus(focus);
    }
    if (m_disabled) {
        // A press on a disabled button reaches nothing behind or around it.
        base = std::move(base).on_mouse_down(
            ui::MouseButton::Left,
            [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); });
    } else if (m_on_click) {
        base = std::move(base).on_click([handler = m_on_click](const ui::ClickEvent& event, ui::Window& w,
                                                               ui::App& app) { (*handler)(event, w, app); });
    }
    for (ui::AnyElement& child : m_children) {
        base = std::move(base).child(std::move(child));
    }
    return ui::into_any_element(refine_style(std::move(base), merged));
}

ui::AnyElement Button::into_element() && {
    return ui::component(std::move(*this));
}

} // namespace velloc
