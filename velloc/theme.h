#pragma once

// The widget layer's design tokens, one application global: colours, typography, shadows,
// corner radii, spacing, the scrollbar look and timing, chart motion and a dark flag. Widgets
// read a copy every frame (`Theme::global`); the host installs a complete theme whenever its
// own changes (the kit derives one from its theme). The built-in default is a light theme.
// Main thread only.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ui/elements/style.h"
#include "ui/geometry/color.h"
#include "velloc/motion/transition.h"

namespace ui {
class App;
}

namespace velloc {

struct ShadowTokens {
    std::vector<ui::BoxShadow> sm;
    std::vector<ui::BoxShadow> md;
    std::vector<ui::BoxShadow> lg;

    // One shadow per list, all in `color`.
    static ShadowTokens elevations(ui::Hsla color);
};

struct TypeStep {
    float size { 16 };
    float line_height { 24 };
    float weight { 400 };
};

struct TypographyTokens {
    std::string ui_font_family { ".SystemUIFont" };
    std::string mono_font_family { "Menlo" };
    TypeStep xs { 12, 16, 400 };
    TypeStep sm { 14, 20, 400 };
    TypeStep base { 16, 24, 400 };
    TypeStep lg { 18, 28, 400 };
    TypeStep xl { 20, 28, 400 };
    TypeStep mono { 13, 20, 400 };
};

struct ColorTokens {
    ui::Hsla surface;
    ui::Hsla text;
    ui::Hsla raised_surface;
    ui::Hsla raised_text;
    ui::Hsla primary;
    ui::Hsla primary_text;
    ui::Hsla secondary;
    ui::Hsla secondary_text;
    ui::Hsla muted;
    ui::Hsla muted_text;
    ui::Hsla accent;
    ui::Hsla accent_text;
    ui::Hsla danger;
    ui::Hsla danger_text;
    ui::Hsla border;
    ui::Hsla input_border;
    ui::Hsla focus_ring;
    ui::Hsla selection;

    static ColorTokens light();
    // The token names in table order, and the field each names; none for an unknown name.
    static const std::array<const char*, 18>& names();
    ui::Hsla* find(std::string_view name);
};

struct RadiusTokens {
    float none { 0 };
    float sm { 3 };
    float md { 6 };
    float lg { 8 };
    float xl { 12 };
    // Stands for fully rounded.
    float full { 9999 };
};

struct SpacingTokens {
    std::array<float, 7> steps { 2, 4, 8, 12, 16, 24, 32 };
};

struct SemanticThemeTokens {
    ShadowTokens shadows;
    TypographyTokens typography;
    ColorTokens colors { ColorTokens::light() };
    RadiusTokens radius;
    SpacingTokens spacing;
};

struct ScrollbarTrackStyle {
    std::optional<ui::Hsla> track;
    std::optional<ui::Hsla> border;
    std::optional<float> thickness;
};

struct ScrollbarThumbStyle {
    std::optional<float> thickness;
    std::optional<float> inset;
    std::optional<float> radius;
    std::optional<float> min_length;
    std::optional<ui::Background> fill;
};

enum class ScrollbarShowMode : uint8_t { WhileScrolling, OnHover, Always, Never };

struct ScrollbarTheme {
    // Normal, hovered, active.
    std::array<ScrollbarTrackStyle, 3> track_styles {};
    std::array<ScrollbarThumbStyle, 3> thumb_styles {};
    std::chrono::milliseconds hide_delay { 2000 };
    std::chrono::milliseconds fade_in { 0 };
    std::chrono::milliseconds fade_out { 0 };
    std::chrono::milliseconds thickness_duration { 0 };
    bool slide_in { false };
    bool slide_in_on_thumb_hover { false };
    ScrollbarShowMode show_mode { ScrollbarShowMode::WhileScrolling };
};

struct Theme {
    PlotTheme plot {};
    SemanticThemeTokens tokens {};
    ScrollbarTheme scrollbar {};
    bool dark { false };

    // A copy of the installed theme, or the default when none is installed (nothing is
    // installed then).
    static Theme global(ui::App& app);
    // The installed theme for change, installing the default first when absent.
    static Theme& global_mut(ui::App& app);
};

} // namespace velloc
