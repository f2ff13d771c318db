#include "velloc/button.h"

#include "ui/elements/view.h"
#include "velloc/focus_ring.h"
#include "velloc/styled.h"
#include "velloc/ui_role.h"

namespace velloc {

Button::Button(ui::ElementId id)
    : m_base(ui::div().id(id).flex().items_center().justify_center().line_height_relative(1.0f)),
      m_id(std::move(id)) {}

namespace {

constexpr const char* focus_state_name = "button-focus";

// The handle kept under `name` below the current element path.
ui::FocusHandle focus_handle_below(ui::ElementContext& cx, ui::App& app, const char* name) {
    return cx.with_global_id(ui::ElementId(name), [&] {
        return *cx.element_state<ui::FocusHandle>([&] { return app.new_focus_handle(); });
    });
}

} // namespace

ui::FocusHandle keyed_focus_handle(ui::Window& window, ui::App& app, const ui::ElementId& id,
                                   const char* name) {
    ui::ElementContext& cx = ui::current_element_context(window);
    return cx.with_global_id(id, [&] { return focus_handle_below(cx, app, name); });
}

void Button::finish(const ui::FocusHandle& keyed, ui::Window& window, ui::App& app) {
    ui::FocusHandle focus = m_focus_handle ? *m_focus_handle : keyed;

    // Layout defaults, then the caller's style (both already on the element), then the
    // selected look, then the disabled look, which wins.
    if (m_selected && m_styles) {
        m_base.style_refinement().refine(m_styles->selected);
    }
    if (m_disabled && m_styles) {
        m_base.style_refinement().refine(m_styles->disabled);
    }
    // The role and label reach the frame's accessibility tree; a button announced as a button
    // also takes enter and space before the key bindings while focused.
    if (Role role = resolved_role(); role != Role::None || m_aria_label) {
        m_base = std::move(m_base).role(to_ui_role(role));
        if (m_aria_label) {
            m_base = std::move(m_base).aria_label(*m_aria_label);
        }
    }
    if (m_focusable && !m_disabled) {
        focus.tab_index(m_tab_index).tab_stop(m_tab_stop);
        m_base.interactivity().focus = focus;
        if (shows_focus_ring(focus, window, app)) {
            m_base = std::move(m_base).shadow(focus_ring(app));
        }
    }
    if (m_disabled) {
        // A press on a disabled button reaches nothing behind or around it.
        m_base = std::move(m_base).on_mouse_down(
            ui::MouseButton::Left,
            [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); });
    } else if (m_on_click) {
        m_base = std::move(m_base).on_click(std::move(m_on_click));
    }
}

ui::AnyElement Button::render(ui::Window& window, ui::App& app) && {
    // Read even when unused, so the handle survives frames in which the button is disabled.
    finish(keyed_focus_handle(window, app, m_id, focus_state_name), window, app);
    return ui::into_any_element(std::move(m_base));
}

// The button as an element of its own: it holds the button's element, reads the kept focus
// handle when laid out and runs the element's phases in place, under the element's id as the
// element would be on its own.
class ButtonElement final : public ui::Element {
public:
    explicit ButtonElement(Button&& button) : m_button(std::move(button)) {}

    // Runs `f` under the element's id, if it has one.
    template<typename F> decltype(auto) under_id(ui::ElementContext& cx, F&& f) {
        if (const ui::ElementId* id = m_button.m_base.element_id()) {
            return cx.with_global_id(*id, std::forward<F>(f));
        }
        return f();
    }

    ui::LayoutId request_layout(ui::ElementContext& cx) override {
        const ui::ElementId* id = m_button.m_base.element_id();
        if (id && *id == m_button.m_id) {
            // The common case: the focus handle is kept below the element's own id.
            return cx.with_global_id(*id, [&] {
                m_button.finish(focus_handle_below(cx, cx.app(), focus_state_name), cx.window(), cx.app());
                return m_button.m_base.request_layout(cx);
            });
        }
        m_button.finish(cx.with_global_id(m_button.m_id,
                                          [&] { return focus_handle_below(cx, cx.app(), focus_state_name); }),
                        cx.window(), cx.app());
        return under_id(cx, [&] { return m_button.m_base.request_layout(cx); });
    }
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override {
        under_id(cx, [&] { m_button.m_base.prepaint(bounds, cx); });
    }
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override {
        under_id(cx, [&] { m_button.m_base.paint(bounds, cx); });
    }

private:
    Button m_button;
};

ui::AnyElement Button::into_element() && {
    return ui::AnyElement(std::make_unique<ButtonElement>(std::move(*this)));
}

} // namespace velloc
