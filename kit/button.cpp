/*
 * Turns the settings gathered by the builder calls into one styled element. The variant is first
 * resolved to three colours and an optional border, then these and the fixed sizes go onto the
 * wrapped widget button, and the label is added last as a child. Both methods consume the button,
 * so one object yields one element.
 */
#include "kit/button.h"

#include "kit/theme.h"
#include "ui/app.h"
#include "ui/elements/view.h"
#include "velloc/global_state.h"

namespace kit {

ui::AnyElement Button::render(ui::Window& window, ui::App& app) && {
    const Theme& theme = Theme::global(app);
    const ThemeColors& c = theme.colors;
    // These are the Secondary colours, and a case sets only what differs. Ghost and Outline keep
    // this hover fill over their transparent background.
    ui::Hsla fill = c.secondary;
    ui::Hsla hover = c.secondary_hover;
    ui::Hsla text = c.secondary_foreground;
    std::optional<ui::Hsla> border;
    switch (m_variant) {
    case ButtonVariant::Primary:
        fill = c.primary;
        hover = c.primary_hover;
        text = c.primary_foreground;
        break;
    case ButtonVariant::Secondary:
        break;
    case ButtonVariant::Ghost:
        fill = ui::transparent_black();
        text = c.foreground;
        break;
    case ButtonVariant::Danger:
        fill = c.danger;
        hover = c.danger.opacity(0.9f);
        text = c.danger_foreground;
        break;
    case ButtonVariant::Outline:
        fill = ui::transparent_black();
        text = c.button_accent;
        border = c.button_accent;
        break;
    }
    velloc::Button button = std::move(m_button)
                                .h(ui::px(28))
                                .p_x(ui::px(12))
                                .rounded(ui::px(theme.radius))
                                .bg(fill)
                                .text_color(text)
                                .text_size(ui::px(theme.font_size))
                                .font_weight(ui::font_weight::medium)
                                .hover([hover](ui::StyleRefinement s) { return std::move(s).bg(hover); })
                                .styles([&](velloc::ButtonStyles styles) {
                                    styles.disabled = ui::StyleRefinement().opacity(0.5f);
                                    // A selected button wears its variant's hover fill, so a
                                    // selected Ghost shows a background without the pointer on it.
                                    styles.selected = ui::StyleRefinement().bg(hover);
                                    return styles;
                                })
                                .capture_mouse_down(ui::MouseButton::Left,
                                                    [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
                                                        velloc::GlobalState::suppress_text_selection_now(app);
                                                    });
    if (border) {
        button = std::move(button).border_1().border_color(*border);
    }
    if (m_full_width) {
        button = std::move(button).w_full();
    }
    if (!m_label.empty()) {
        // A label already set on the widget button, for example through base(), wins over the
        // visible text. m_label is copied here because the move below empties it.
        if (!button.label()) {
            button = std::move(button).aria_label(m_label);
        }
        button = std::move(button).child(std::move(m_label));
    }
    return std::move(button).render(window, app);
}

// No window or app is at hand here, so the whole button is moved into a component and render can
// run once they are.
ui::AnyElement Button::into_element() && {
    return ui::component(std::move(*this));
}

} // namespace kit
