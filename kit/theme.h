#pragma once

// The widget kit's theme: light and dark colour configurations, the mode in use, fonts, the
// corner radius of its controls and the scrollbar mode. It is an app global; whenever it
// changes the kit derives the widget layer's `velloc::Theme` from it (`sync_base_theme`) and
// refreshes the windows. The settings subsystem pushes its palette in through the setters
// and `reconcile`. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "ui/geometry/color.h"
#include "ui/platform/platform.h"
#include "velloc/theme.h"

namespace ui {
class App;
class Window;
} // namespace ui

namespace kit {

enum class ThemeMode { Light, Dark };

struct ThemeColors {
    ui::Hsla background;
    ui::Hsla foreground;
    ui::Hsla muted;
    ui::Hsla muted_foreground;
    ui::Hsla border;
    ui::Hsla primary;
    ui::Hsla primary_foreground;
    ui::Hsla primary_hover;
    ui::Hsla secondary;
    ui::Hsla secondary_foreground;
    ui::Hsla secondary_hover;
    ui::Hsla accent;
    ui::Hsla accent_foreground;
    ui::Hsla danger;
    ui::Hsla danger_foreground;
    ui::Hsla popover;
    ui::Hsla popover_foreground;
    ui::Hsla selection;
    ui::Hsla caret;
    ui::Hsla ring;
    // Text and border of an accented button.
    ui::Hsla button_accent;
    ui::Hsla title_bar;
    ui::Hsla title_bar_border;
    // Behind a dialog.
    ui::Hsla overlay;

    static ThemeColors default_light();
    static ThemeColors default_dark();
};

struct Theme {
    ThemeMode mode { ThemeMode::Light };
    ThemeColors colors { ThemeColors::default_light() };
    ThemeColors light { ThemeColors::default_light() };
    ThemeColors dark { ThemeColors::default_dark() };
    std::string font_family { ".SystemUIFont" };
    std::string mono_font_family { "Menlo" };
    float font_size { 14 };
    float mono_font_size { 13 };
    // Buttons, text fields, popovers, tooltips and menus.
    float radius { 6 };
    velloc::ScrollbarShowMode scrollbar_show { velloc::ScrollbarShowMode::WhileScrolling };

    // The installed kit theme; installs the default first when absent.
    static Theme& global_mut(ui::App& app);
    static const Theme& global(ui::App& app) { return global_mut(app); }

    // Switches to `mode`, applies its colour configuration, derives the base theme and
    // refreshes the windows.
    static void change(ThemeMode mode, ui::App& app);
    // Follows the window's appearance (the desktop's light or dark setting).
    static void sync_system_appearance(ui::Window& window, ui::App& app);
    // After the colours changed one by one: recomputes the colours derived from them, derives
    // the base theme and refreshes the windows.
    static void reconcile(ui::App& app);
    // The widget layer's theme from this one, installed as its global.
    static void sync_base_theme(ui::App& app);

    velloc::Theme to_base_theme() const;
    bool is_dark() const { return mode == ThemeMode::Dark; }
};

} // namespace kit
