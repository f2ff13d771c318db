/*
 * Holds the light and dark palettes and keeps the app-wide theme in step with the chosen mode. A
 * mode change copies one palette into the active colours, then derives the hover shades, rebuilds
 * the base theme that the velloc widgets read, and refreshes the windows. That order matters,
 * since each step works from the result of the one before. Code that edits the active colours
 * directly has to run the reconcile step itself for the change to spread.
 */
#include "kit/theme.h"

#include "ui/app.h"

namespace kit {
namespace {

// A shade of `color` for hover and pressed looks: darker on light colours, lighter on dark.
ui::Hsla shade(ui::Hsla color, float amount) {
    // The lightness decides, not the theme mode: the light palette's primary, at about 0.45, gets
    // lighter on hover, while the dark palette's, at about 0.59, gets darker. The clamps keep the
    // result within 0 to 1.
    color.l = color.l > 0.5f ? std::max(0.0f, color.l - amount) : std::min(1.0f, color.l + amount);
    return color;
}

} // namespace

ThemeColors ThemeColors::default_light() {
    // The two hover colours are not set in either palette; `reconcile` fills them in on the active
    // copy.
    ThemeColors c {};
    c.background = ui::rgb(0xFFFFFF);
    c.foreground = ui::rgb(0x1D1D1F);
    c.muted = ui::rgb(0xF4F4F5);
    c.muted_foreground = ui::rgb(0x6C6C70);
    c.border = ui::rgb(0xE0E0E4);
    c.primary = ui::rgb(0x0A64D9);
    c.primary_foreground = ui::rgb(0xFFFFFF);
    c.secondary = ui::rgb(0xEDEDEF);
    c.secondary_foreground = ui::rgb(0x1D1D1F);
    c.accent = ui::rgb(0xF0F0F2);
    c.accent_foreground = ui::rgb(0x1D1D1F);
    c.danger = ui::rgb(0xD70015);
    c.danger_foreground = ui::rgb(0xFFFFFF);
    c.popover = ui::rgb(0xFFFFFF);
    c.popover_foreground = ui::rgb(0x1D1D1F);
    // The last byte is the alpha: 0x4D is 77 of 255, about 30%, so the text stays readable through
    // the highlight.
    c.selection = ui::rgba(0x55A0FC4D);
    c.caret = ui::rgb(0x1D1D1F);
    c.ring = ui::rgb(0x0A64D9);
    c.button_accent = ui::rgb(0x0A64D9);
    c.title_bar = ui::rgb(0xF5F5F7);
    c.title_bar_border = ui::rgb(0xE0E0E4);
    c.overlay = ui::rgba(0x00000033);
    return c;
}

ThemeColors ThemeColors::default_dark() {
    ThemeColors c {};
    c.background = ui::rgb(0x1E1E20);
    c.foreground = ui::rgb(0xF2F2F4);
    c.muted = ui::rgb(0x2A2A2D);
    c.muted_foreground = ui::rgb(0x9A9AA0);
    c.border = ui::rgb(0x3A3A3E);
    c.primary = ui::rgb(0x3B8BF0);
    c.primary_foreground = ui::rgb(0xFFFFFF);
    c.secondary = ui::rgb(0x2E2E32);
    c.secondary_foreground = ui::rgb(0xF2F2F4);
    c.accent = ui::rgb(0x2E2E32);
    c.accent_foreground = ui::rgb(0xF2F2F4);
    c.danger = ui::rgb(0xFF453A);
    c.danger_foreground = ui::rgb(0xFFFFFF);
    c.popover = ui::rgb(0x2A2A2D);
    c.popover_foreground = ui::rgb(0xF2F2F4);
    c.selection = ui::rgba(0x3B8BF066);
    c.caret = ui::rgb(0xF2F2F4);
    c.ring = ui::rgb(0x3B8BF0);
    c.button_accent = ui::rgb(0x3B8BF0);
    c.title_bar = ui::rgb(0x252528);
    c.title_bar_border = ui::rgb(0x3A3A3E);
    // Black at 40% (0x66), against 20% in the light palette.
    c.overlay = ui::rgba(0x00000066);
    return c;
}

Theme& Theme::global_mut(ui::App& app) {
    return app.default_global<Theme>();
}

void Theme::change(ThemeMode mode, ui::App& app) {
    Theme& theme = global_mut(app);
    theme.mode = mode;
    // This is a copy, so direct edits to `colors` are lost at the next change; a lasting edit
    // belongs in `light` or `dark`.
    theme.colors = mode == ThemeMode::Dark ? theme.dark : theme.light;
    reconcile(app);
}

void Theme::sync_system_appearance(ui::Window& window, ui::App& app) {
    // Any appearance other than Dark counts as light.
    change(window.appearance() == ui::WindowAppearance::Dark ? ThemeMode::Dark : ThemeMode::Light, app);
}

void Theme::reconcile(ui::App& app) {
    Theme& theme = global_mut(app);
    // Derived from the plain colour and not from the previous hover value, so repeated calls don't
    // drift.
    theme.colors.primary_hover = shade(theme.colors.primary, 0.06f);
    theme.colors.secondary_hover = shade(theme.colors.secondary, 0.05f);
    sync_base_theme(app);
    app.refresh_windows();
}

void Theme::sync_base_theme(ui::App& app) {
    // Replaces the whole base theme, so a value set on it elsewhere lasts only until the next
    // sync.
    app.set_global(global_mut(app).to_base_theme());
}

velloc::Theme Theme::to_base_theme() const {
    // Starts from velloc's defaults, so a token not assigned below keeps its default. The hover,
    // caret, title bar and overlay colours are not passed on.
    velloc::Theme base;
    velloc::TypographyTokens& type = base.tokens.typography;
    type.ui_font_family = font_family;
    type.mono_font_family = mono_font_family;
    type.base.size = font_size;
    type.mono.size = mono_font_size;
    velloc::ColorTokens& c = base.tokens.colors;
    c.surface = colors.background;
    c.text = colors.foreground;
    c.raised_surface = colors.popover;
    c.raised_text = colors.popover_foreground;
    c.primary = colors.primary;
    c.primary_text = colors.primary_foreground;
    c.secondary = colors.secondary;
    c.secondary_text = colors.secondary_foreground;
    c.muted = colors.muted;
    c.muted_text = colors.muted_foreground;
    c.accent = colors.accent;
    c.accent_text = colors.accent_foreground;
    c.danger = colors.danger;
    c.danger_text = colors.danger_foreground;
    c.border = colors.border;
    c.input_border = colors.border;
    c.focus_ring = colors.ring;
    c.selection = colors.selection;
    base.tokens.radius.md = radius;
    // Black shadows need more opacity to show on a dark background.
    base.tokens.shadows = velloc::ShadowTokens::elevations(ui::hsla(0, 0, 0, is_dark() ? 0.4f : 0.12f));
    base.scrollbar.hide_delay = std::chrono::milliseconds(2000);
    base.scrollbar.fade_in = std::chrono::milliseconds(300);
    base.scrollbar.fade_out = std::chrono::milliseconds(500);
    base.scrollbar.thickness_duration = std::chrono::milliseconds(300);
    base.scrollbar.show_mode = scrollbar_show;
    base.scrollbar.slide_in_on_thumb_hover = scrollbar_show == velloc::ScrollbarShowMode::OnHover;
    base.dark = is_dark();
    return base;
}

} // namespace kit
