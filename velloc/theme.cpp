#include "velloc/theme.h"

#include "ui/app.h"

namespace velloc {

ShadowTokens ShadowTokens::elevations(ui::Hsla color) {
    auto shadow = [&](float y, float blur, float spread) {
        return std::vector<ui::BoxShadow> { ui::BoxShadow {
            color, { ui::px(0), ui::px(y) }, ui::px(blur), ui::px(spread), false } };
    };
    return ShadowTokens { shadow(1, 2, 0), shadow(4, 8, -2), shadow(12, 24, -4) };
}

ColorTokens ColorTokens::light() {
    auto grey = [](float l) { return ui::hsla(0, 0, l, 1); };
    ui::Hsla selection = ui::rgb(0x55A0FC);
    selection.a = 0.3f;
    return ColorTokens {
        .surface = grey(1.0f),
        .text = grey(0.039f),
        .raised_surface = grey(1.0f),
        .raised_text = grey(0.039f),
        .primary = grey(0.09f),
        .primary_text = grey(0.98f),
        .secondary = grey(0.898f),
        .secondary_text = grey(0.09f),
        .muted = grey(0.961f),
        .muted_text = grey(0.451f),
        .accent = grey(0.961f),
        .accent_text = grey(0.09f),
        .danger = ui::hsla(0, 0.842f, 0.602f, 1),
        .danger_text = grey(0.98f),
        .border = grey(0.898f),
        .input_border = grey(0.898f),
        .focus_ring = grey(0.639f),
        .selection = selection,
    };
}

const std::array<const char*, 18>& ColorTokens::names() {
    static const std::array<const char*, 18> names {
        "surface",   "text",           "raised_surface", "raised_text",  "primary",    "primary_text",
        "secondary", "secondary_text", "muted",          "muted_text",   "accent",     "accent_text",
        "danger",    "danger_text",    "border",         "input_border", "focus_ring", "selection",
    };
    return names;
}

ui::Hsla* ColorTokens::find(std::string_view name) {
    ui::Hsla* fields[] = { &surface,      &text,        &raised_surface, &raised_text, &primary,
                           &primary_text, &secondary,   &secondary_text, &muted,       &muted_text,
                           &accent,       &accent_text, &danger,         &danger_text, &border,
                           &input_border, &focus_ring,  &selection };
    const auto& all = names();
    for (size_t i = 0; i < all.size(); ++i) {
        if (name == all[i]) {
            return fields[i];
        }
    }
    return nullptr;
}

Theme Theme::global(ui::App& app) {
    if (const Theme* theme = app.try_global<Theme>()) {
        return *theme;
    }
    return Theme {};
}

Theme& Theme::global_mut(ui::App& app) {
    return app.default_global<Theme>();
}

} // namespace velloc
