#pragma once

// The design tokens of the main window: twenty layout numbers (`Metrics`) and the colour
// overrides that the "design" preference may carry. `design::init` reads the preference once at
// start-up and installs `Design` as an app global; without it every reader uses the defaults.
// The main window reads `Metrics::current` every frame; `Palette::current` applies the colours.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "ui/app.h"
#include "ui/geometry/color.h"

namespace quenza {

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
    // The installed design's metrics, or the defaults.
    static Metrics current(ui::App& app);
};

struct Design {
    Metrics metrics;
    // Only the colours the preference overrides, by `COLORS` key.
    std::map<std::string, ui::Hsla, std::less<>> colors;
};

namespace design {

struct MetricEntry {
    std::string_view key;
    std::string_view label;
    float min;
    float max;
    float step;
    float Metrics::*field;
};

struct ColorEntry {
    std::string_view key;
    std::string_view label;
};

extern const std::array<MetricEntry, 20> METRICS;
// Each key names the `Palette` field of the same name.
extern const std::array<ColorEntry, 26> COLORS;

// The design the override lines describe; unusable lines are skipped.
Design parse(std::string_view text);

// Reads "design" from the preference store (when it is installed) and installs `Design`.
void init(ui::App& app);

} // namespace design

} // namespace quenza
