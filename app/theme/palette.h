#pragma once

// The complete colour set of the application's own drawing: the 26 colours the "design"
// preference may override and the seven of the Trash purge alert. Light only. `Palette::current`
// builds a fresh value from the fixed colours and the `Design` overrides on every call.

#include <array>

#include "ui/app.h"
#include "ui/geometry/color.h"

namespace quenza {

struct Palette {
    ui::Hsla background;
    ui::Hsla header;
    ui::Hsla sidebar;
    ui::Hsla sidebar_border;
    ui::Hsla divider;
    ui::Hsla control;
    ui::Hsla badge;
    ui::Hsla link;
    ui::Hsla secondary;
    ui::Hsla icon;
    ui::Hsla icon_secondary;
    ui::Hsla text;
    ui::Hsla muted;
    ui::Hsla border;
    ui::Hsla selected;
    ui::Hsla hover;
    ui::Hsla accent;
    ui::Hsla check;
    ui::Hsla checkmark;
    ui::Hsla sidebar_selected;
    ui::Hsla in_progress;
    ui::Hsla drag;
    ui::Hsla project_drag;
    ui::Hsla task_gap;
    ui::Hsla sidebar_gap;
    ui::Hsla add_hover;
    ui::Hsla alert_background;
    ui::Hsla alert_title;
    ui::Hsla alert_message;
    ui::Hsla alert_confirm_fill;
    ui::Hsla alert_confirm_text;
    ui::Hsla alert_cancel_fill;
    ui::Hsla alert_cancel_text;

    // The built-in colours, without overrides.
    static Palette light();
    static Palette current(ui::App& app);
};

namespace theme {

// The eight base colours, converted.
std::array<ui::Hsla, 8> base_palette();

// The palette field a `COLORS` key names, or null.
ui::Hsla* palette_field(Palette& palette, std::string_view key);

} // namespace theme

} // namespace quenza
