/*
 * Supplies the main window's colours and layout numbers. A lookup returns a copy of the value
 * registered globally with the app if there is one, and the built-in defaults if not.
 */
#include "app/main_window/palette.h"

namespace quenza {

Palette Palette::light() {
    auto c = [](uint32_t rgb) { return ui::rgb(rgb); };
    // The alpha is set after the conversion, as `ui::rgb` takes only the three colour channels.
    // Both icon colours use this value.
    ui::Hsla icon = ui::rgb(0x1D1D1F);
    icon.a = 0.75F;
    // Black at 2.5 % only darkens slightly what lies beneath it.
    ui::Hsla sidebar_gap = ui::rgb(0x000000);
    sidebar_gap.a = 0.025F;
    return Palette {
        .background = c(0xFFFFFF),
        .header = c(0xFFFFFF),
        .sidebar = c(0xEEF1F2),
        .sidebar_border = c(0xD6E0E4),
        .divider = c(0xD6E0E4),
        .control = c(0xE9E9EB),
        .badge = c(0xEFEFF1),
        .link = c(0x8A8A8F),
        .secondary = c(0x6C6C6C),
        .icon = icon,
        .icon_secondary = icon,
        .text = c(0x000000),
        .muted = c(0x6C6C6C),
        .border = c(0xB1BBBF),
        .selected = c(0xD3E5F7),
        .hover = c(0xF1F1F3),
        .accent = c(0x1D1D1F),
        .check = c(0x2563A6),
        .checkmark = c(0xFFFFFF),
        .sidebar_selected = c(0xDFE2E3),
        .in_progress = c(0x1D1D1F),
        .drag = c(0xD3E5F7),
        .project_drag = c(0xE3E3E7),
        .task_gap = c(0xF8F8F9),
        .sidebar_gap = sidebar_gap,
        .add_hover = c(0xE8E8EB),
    };
}

Palette Palette::current(ui::App& app) {
    if (auto* palette = app.try_global<Palette>()) {
        return *palette;
    }
    return light();
}

// Without a registered value, the defaults are the member initialisers of `Metrics`.
Metrics Metrics::current(ui::App& app) {
    if (auto* metrics = app.try_global<Metrics>()) {
        return *metrics;
    }
    return Metrics {};
}

} // namespace quenza
