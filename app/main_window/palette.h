#pragma once

// The named colours and layout numbers the main window is drawn with. Until the settings'
// design overrides exist, `Palette::current` and `Metrics::current` are the built-in light
// palette and the default metrics.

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

    static Palette light();
    static Palette current(ui::App& app);
};

struct Metrics {
    float edge_padding { 8 };
    float sidebar_padding_y { 4.5F };
    float sidebar_padding_x { 9 };
    float task_padding_y { 4.5F };
    float task_padding_x { 9 };
    float sidebar_icon_gap { 6 };
    float checkbox_gap { 9 };
    float link_gap { 5 };
    float in_progress_gap { 4 };
    float project_group_gap { 24 };
    float sidebar_group_gap { 24 };
    float no_project_gap { 6 };
    float project_gap { 6 };
    float group_heading_font_weight { 600 };
    float header_font_size { 17 };
    float header_font_weight { 600 };
    float header_icon_size { 17 };
    float secondary_font_size { 13 };
    float header_offset_y { 1 };
    float bounce_stretch { 0.35F };

    float task_row_height() const { return 2 * task_padding_y + 20; }
    float sidebar_row_height() const { return 2 * sidebar_padding_y + 16; }
    static Metrics current(ui::App& app);
};

} // namespace quenza
