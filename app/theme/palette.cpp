/*
 * Builds the application's colours in two layers: fixed defaults, then the user's design
 * overrides. `light` converts hex constants to HSLA, taking the shared ones from `base_palette`.
 * `current` starts from that value and, for each known design key with an override, writes through
 * the field pointer that `palette_field` returns. Nothing is cached, so a changed `Design` global
 * shows in the next call to `current`, while palettes already handed out stay as they were.
 */
#include "app/theme/palette.h"

#include <algorithm>

#include "app/design/color_conversion.h"
#include "app/design/design.h"

namespace quenza {

namespace {

// `Palette::light` picks these by position, so reordering them recolours the interface: index 1,
// 0x6C6C6C, is both `secondary` and `muted`.
constexpr unsigned base_colors[8] = { 0x000000, 0x6C6C6C, 0xB1BBBF, 0xD3E5F7,
                                      0xF1F1F3, 0x1D1D1F, 0x2563A6, 0xFFFFFF };

// Scales the existing alpha instead of replacing it: an opaque colour with factor 0.75 ends at
// 0.75, a half-opaque one at 0.375. Factors outside 0 to 1 are clamped.
ui::Hsla with_opacity(ui::Hsla color, float factor) {
    color.a *= std::clamp(factor, 0.0F, 1.0F);
    return color;
}

} // namespace

namespace theme {

std::array<ui::Hsla, 8> base_palette() {
    std::array<ui::Hsla, 8> colors;
    for (size_t i = 0; i < colors.size(); ++i) {
        colors[i] = design::hsla_from_hex(base_colors[i]);
    }
    return colors;
}

// Compares the key exactly, case included, with each row and returns a pointer into the caller's
// palette, valid only as long as that palette. The alert colours have no row, so their names give
// null and cannot be overridden.
ui::Hsla* palette_field(Palette& p, std::string_view key) {
    struct Field {
        std::string_view key;
        ui::Hsla Palette::*field;
    };
    static constexpr Field fields[] = {
        { "background", &Palette::background },
        { "text", &Palette::text },
        { "secondary", &Palette::secondary },
        { "muted", &Palette::muted },
        { "icon", &Palette::icon },
        { "icon_secondary", &Palette::icon_secondary },
        { "header", &Palette::header },
        { "divider", &Palette::divider },
        { "sidebar", &Palette::sidebar },
        { "sidebar_border", &Palette::sidebar_border },
        { "sidebar_selected", &Palette::sidebar_selected },
        { "selected", &Palette::selected },
        { "hover", &Palette::hover },
        { "accent", &Palette::accent },
        { "border", &Palette::border },
        { "check", &Palette::check },
        { "in_progress", &Palette::in_progress },
        { "checkmark", &Palette::checkmark },
        { "control", &Palette::control },
        { "badge", &Palette::badge },
        { "link", &Palette::link },
        { "drag", &Palette::drag },
        { "project_drag", &Palette::project_drag },
        { "task_gap", &Palette::task_gap },
        { "sidebar_gap", &Palette::sidebar_gap },
        { "add_hover", &Palette::add_hover },
    };
    for (const Field& f : fields) {
        if (f.key == key) {
            return &(p.*f.field);
        }
    }
    return nullptr;
}

} // namespace theme

Palette Palette::light() {
    auto base = theme::base_palette();
    auto c = [](unsigned rgb) { return design::hsla_from_hex(rgb); };
    ui::Hsla icon = with_opacity(c(0x1D1D1F), 0.75F);
    return Palette {
        .background = c(0xFFFFFF),
        .header = c(0xFFFFFF),
        .sidebar = c(0xEEF1F2),
        .sidebar_border = c(0xD6E0E4),
        .divider = c(0xD6E0E4),
        .control = c(0xE9E9EB),
        .badge = c(0xEFEFF1),
        .link = c(0x8A8A8F),
        .secondary = base[1],
        .icon = icon,
        .icon_secondary = icon,
        .text = base[0],
        .muted = base[1],
        .border = base[2],
        .selected = base[3],
        .hover = base[4],
        .accent = base[5],
        .check = base[6],
        .checkmark = base[7],
        .sidebar_selected = c(0xDFE2E3),
        .in_progress = base[5],
        .drag = c(0xD3E5F7),
        .project_drag = c(0xE3E3E7),
        .task_gap = c(0xF8F8F9),
        .sidebar_gap = ui::hsla(0, 0, 0, 0.025F),
        .add_hover = c(0xE8E8EB),
        .alert_background = c(0xF5F5F7),
        .alert_title = c(0x1D1D1F),
        .alert_message = c(0x3A3A3C),
        .alert_confirm_fill = c(0xE3E3E6),
        .alert_confirm_text = c(0xD70015),
        .alert_cancel_fill = c(0x0A64D9),
        .alert_cancel_text = c(0xFFFFFF),
    };
}

Palette Palette::current(ui::App& app) {
    Palette palette = light();
    // Without a `Design` global the defaults are returned unchanged.
    if (const Design* design = app.try_global<Design>()) {
        // Each override touches one field, even where defaults share a colour: overriding `accent`
        // leaves `in_progress` at 0x1D1D1F. The field pointer is dereferenced directly, so a key
        // added to `COLORS` needs a row in `palette_field` too.
        for (const design::ColorEntry& entry : design::COLORS) {
            if (auto found = design->colors.find(entry.key); found != design->colors.end()) {
                *theme::palette_field(palette, entry.key) = found->second;
            }
        }
    }
    return palette;
}

} // namespace quenza
