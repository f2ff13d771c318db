#pragma once

// The behaviour-only button: a render-once component that the caller builds every frame and
// styles itself. It owns what every button needs: a focus handle kept across frames under
// its element id, Tab order, a click handler, a selected and a disabled look (the disabled
// look wins), swallowing of presses while disabled, and its accessibility role and label.
// Its element centres its children; every colour and size comes from the caller.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/elements/div.h"
#include "velloc/accessibility.h"
#include "velloc/move_assign.h"

namespace velloc {

struct ButtonStyles {
    ui::StyleRefinement selected;
    ui::StyleRefinement disabled;
};

using ClickHandler = std::function<void(const ui::ClickEvent&, ui::Window&, ui::App&)>;

class Button : public ui::Styled<Button>, public ui::InteractiveElement<Button> {
public:
    explicit Button(ui::ElementId id);
    Button(Button&&) = default;
    Button& operator=(Button&& other) { return velloc::move_assign(*this, std::move(other)); }

    // The caller's style lands on the element after its layout defaults.
    ui::StyleRefinement& style_refinement() { return m_base.style_refinement(); }
    ui::Interactivity& interactivity() { return m_base.interactivity(); }

    Button&& styles(const std::function<ButtonStyles(ButtonStyles)>& f) && {
        if (!m_styles) {
            m_styles = std::make_unique<ButtonStyles>();
        }
        *m_styles = f(std::move(*m_styles));
        return std::move(*this);
    }
    // Replaces any earlier handler.
    Button&& on_click(ClickHandler handler) && {
        m_on_click = std::move(handler);
        return std::move(*this);
    }
    // Use `handle` instead of the button's own keyed one.
    Button&& track_focus(const ui::FocusHandle& handle) && {
        m_focus_handle = handle;
        return std::move(*this);
    }
    Button&& selected(bool value) && {
        m_selected = value;
        return std::move(*this);
    }
    Button&& disabled(bool value) && {
        m_disabled = value;
        return std::move(*this);
    }
    Button&& focusable(bool value) && {
        m_focusable = value;
        return std::move(*this);
    }
    Button&& tab_stop(bool value) && {
        m_tab_stop = value;
        return std::move(*this);
    }
    Button&& tab_index(int value) && {
        m_tab_index = value;
        return std::move(*this);
    }
    Button&& aria_label(std::string label) && {
        m_aria_label = std::move(label);
        return std::move(*this);
    }
    Button&& role(RoleOverride role) && {
        m_role = role;
        return std::move(*this);
    }
    // Children go straight onto the element, which has none of its own.
    template<ui::IntoElement E> Button&& child(E&& element) && {
        m_base = std::move(m_base).child(std::forward<E>(element));
        return std::move(*this);
    }
    Button&& child(std::string text) && {
        m_base = std::move(m_base).child(ui::text(std::move(text)));
        return std::move(*this);
    }
    Button&& child(const char* text) && { return std::move(*this).child(std::string(text)); }

    const ui::ElementId& button_id() const { return m_id; }
    // The role the element is announced with (none: no role).
    Role resolved_role() const { return m_role.resolve(Role::Button); }
    const std::optional<std::string>& label() const { return m_aria_label; }

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
    ui::AnyElement into_element() &&;

private:
    friend class ButtonElement;
    // Puts the focus, the looks and the click handler on the element; `keyed` is the handle
    // kept under the button's id.
    void finish(const ui::FocusHandle& keyed, ui::Window& window, ui::App& app);

    ui::Div m_base;
    ui::ElementId m_id;
    // Boxed: most buttons have neither look, and every button is built and moved each frame.
    std::unique_ptr<ButtonStyles> m_styles;
    std::optional<ui::FocusHandle> m_focus_handle;
    std::optional<std::string> m_aria_label;
    RoleOverride m_role { RoleOverride::automatic() };
    ClickHandler m_on_click;
    int m_tab_index { 0 };
    bool m_selected { false };
    bool m_disabled { false };
    bool m_tab_stop { true };
    bool m_focusable { true };
};

// The focus handle kept for the element `id` under the current element path, made on first use.
ui::FocusHandle keyed_focus_handle(ui::Window& window, ui::App& app, const ui::ElementId& id,
                                   const char* name);

} // namespace velloc
