#pragma once

// The kit's themed button on the widget layer's behaviour-only button: a variant picks its
// colours from the kit theme, and a press on it claims the press so that the window text
// selection does not start. Build one every frame:
//     kit::Button("save").label("Save").primary().on_click(...)

#include <string>

#include "velloc/button.h"
#include "velloc/move_assign.h"

namespace kit {

enum class ButtonVariant { Primary, Secondary, Ghost, Danger, Outline };

class Button {
public:
    Button(Button&&) = default;
    Button& operator=(Button&& other) { return velloc::move_assign(*this, std::move(other)); }
    explicit Button(ui::ElementId id) : m_button(std::move(id)) {}

    Button&& label(std::string text) && {
        m_label = std::move(text);
        return std::move(*this);
    }
    Button&& variant(ButtonVariant value) && {
        m_variant = value;
        return std::move(*this);
    }
    Button&& primary() && { return std::move(*this).variant(ButtonVariant::Primary); }
    Button&& danger() && { return std::move(*this).variant(ButtonVariant::Danger); }
    Button&& ghost() && { return std::move(*this).variant(ButtonVariant::Ghost); }
    Button&& outline() && { return std::move(*this).variant(ButtonVariant::Outline); }
    Button&& on_click(velloc::ClickHandler handler) && {
        m_button = std::move(m_button).on_click(std::move(handler));
        return std::move(*this);
    }
    Button&& disabled(bool value) && {
        m_button = std::move(m_button).disabled(value);
        return std::move(*this);
    }
    Button&& selected(bool value) && {
        m_button = std::move(m_button).selected(value);
        return std::move(*this);
    }
    // A button that takes no focus on a press leaves it where the user was typing.
    Button&& focusable(bool value) && {
        m_button = std::move(m_button).focusable(value);
        return std::move(*this);
    }
    Button&& tab_index(int value) && {
        m_button = std::move(m_button).tab_index(value);
        return std::move(*this);
    }
    Button&& track_focus(const ui::FocusHandle& handle) && {
        m_button = std::move(m_button).track_focus(handle);
        return std::move(*this);
    }
    Button&& full_width() && {
        m_full_width = true;
        return std::move(*this);
    }
    template<ui::IntoElement E> Button&& child(E&& element) && {
        m_button = std::move(m_button).child(std::forward<E>(element));
        return std::move(*this);
    }
    // The underlying button, for settings the kit does not wrap.
    velloc::Button& base() { return m_button; }

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
    ui::AnyElement into_element() &&;

private:
    velloc::Button m_button;
    std::string m_label;
    ButtonVariant m_variant { ButtonVariant::Secondary };
    bool m_full_width { false };
};

} // namespace kit
