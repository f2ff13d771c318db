#pragma once

// The desktop's appearance settings from GSettings (org.gnome.desktop.interface): dark mode
// from "color-scheme" ("prefer-dark"), or from a "gtk-theme" named "…-dark" on desktops
// without it, and reduce motion from "enable-animations". Without the schema (no GNOME
// settings installed) the answers are light and animations on. Main thread only.

#include <cstdint>
#include <memory>

#include "ui/platform/platform.h"

namespace ui {

struct DesktopAppearance {
    WindowAppearance appearance { WindowAppearance::Light };
    bool reduce_motion { false };
    // GNOME's whole-number interface scale ("scaling-factor"); 0 when automatic or unknown.
    uint32_t scaling_factor { 0 };
    bool operator==(const DesktopAppearance&) const = default;
};

// Reads the interface settings; the schema is looked up once.
class DesktopSettings {
public:
    DesktopSettings();
    ~DesktopSettings();
    DesktopSettings(const DesktopSettings&) = delete;
    DesktopSettings& operator=(const DesktopSettings&) = delete;

    DesktopAppearance read() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Where the desktop puts a window's buttons, read without starting any program: GTK's
// "gtk-decoration-layout" in the user's settings.ini (gtk-3.0, then gtk-4.0, under
// $XDG_CONFIG_HOME), then GNOME's "button-layout" (org.gnome.desktop.wm.preferences) when the
// user set it or the session is GNOME's, then the system's /etc/gtk-3.0/settings.ini; minimise,
// maximise and close at the right without any of them.
WindowButtonLayout read_window_button_layout();

// The appearance a GTK theme name implies ("Adwaita-dark", "Yaru-Dark").
WindowAppearance appearance_for_theme(std::string_view gtk_theme);

} // namespace ui
