/*
 * Makes sure the app has a kit theme, puts it into light mode, overwrites its fonts, radius and
 * main colours from the current palette, and has the kit reconcile the result.
 */
#include "app/theme/apply_palette.h"

#include "app/theme/palette.h"
#include "kit/theme.h"

namespace quenza::theme {

void apply_palette(ui::App& app) {
    // Defaults go in only when no theme exists, so fields not set below keep their values in an
    // existing one.
    if (!app.has_global<kit::Theme>()) {
        kit::Theme fresh;
        fresh.light = kit::ThemeColors::default_light();
        fresh.dark = kit::ThemeColors::default_dark();
        app.set_global(std::move(fresh));
    }
    kit::Theme::change(kit::ThemeMode::Light, app);

    Palette palette = Palette::current(app);
    kit::Theme& theme = kit::Theme::global_mut(app);
    theme.font_family = ".SystemUIFont";
    theme.font_size = 13;
    theme.radius = 8;
    kit::ThemeColors& c = theme.colors;
    c.background = palette.background;
    c.popover = palette.background;
    c.foreground = palette.text;
    c.popover_foreground = palette.text;
    c.secondary_foreground = palette.text;
    c.accent_foreground = palette.text;
    c.muted_foreground = palette.muted;
    c.selection = palette.selected;
    c.caret = palette.accent;
    c.ring = palette.accent;
    c.button_accent = palette.accent;
    // Runs after the last write, so that the reconciled state includes the values set above.
    kit::Theme::reconcile(app);
}

} // namespace quenza::theme
