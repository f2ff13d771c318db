/*
 * Reads the desktop's appearance and window-button preferences from GSettings and GTK's ini files.
 * DesktopSettings keeps the interface schema and settings open between reads, while the button
 * layout is looked up afresh on each call, taking the first source that answers. Each lookup
 * checks that a schema and key exist before using them, because GLib aborts the process on a
 * missing one; what is absent leaves the defaults in place.
 */
#include "ui/platform/sdl/desktop_settings.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/platform/window_frame.h"

namespace ui {

namespace {

constexpr const char* interface_schema = "org.gnome.desktop.interface";

// An absent key gives an empty string, the same as a key set to "", so callers treat both as no
// preference.
std::string string_setting(GSettings* settings, GSettingsSchema* schema, const char* key) {
    if (!g_settings_schema_has_key(schema, key)) {
        return {};
    }
    gchar* value = g_settings_get_string(settings, key);
    std::string result = value ? value : "";
    g_free(value);
    return result;
}

} // namespace

struct DesktopSettings::Impl {
    GSettingsSchema* schema { nullptr };
    GSettings* settings { nullptr };
};

DesktopSettings::DesktopSettings() : m_impl(std::make_unique<Impl>()) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) {
        return;
    }
    // TRUE also searches the parent schema sources, such as the system-wide directories. The
    // result is a reference that the destructor releases.
    m_impl->schema = g_settings_schema_source_lookup(source, interface_schema, TRUE);
    // Without a schema `settings` stays null, which read() takes as the sign to return the
    // defaults.
    if (m_impl->schema) {
        m_impl->settings = g_settings_new(interface_schema);
    }
}

DesktopSettings::~DesktopSettings() {
    if (m_impl->settings) {
        g_object_unref(m_impl->settings);
    }
    if (m_impl->schema) {
        g_settings_schema_unref(m_impl->schema);
    }
}

DesktopAppearance DesktopSettings::read() const {
    DesktopAppearance result;
    if (!m_impl->settings) {
        return result;
    }
    std::string scheme = string_setting(m_impl->settings, m_impl->schema, "color-scheme");
    if (scheme == "prefer-dark") {
        result.appearance = WindowAppearance::Dark;
    } else if (scheme.empty() || scheme == "default") {
        // The theme name decides only when the scheme states no preference. With "prefer-light"
        // the result stays Light even under a theme named "Adwaita-dark".
        result.appearance =
            appearance_for_theme(string_setting(m_impl->settings, m_impl->schema, "gtk-theme"));
    }
    if (g_settings_schema_has_key(m_impl->schema, "enable-animations")) {
        // The setting is the inverse of ours: animations enabled means motion is not reduced.
        result.reduce_motion = !g_settings_get_boolean(m_impl->settings, "enable-animations");
    }
    if (g_settings_schema_has_key(m_impl->schema, "scaling-factor")) {
        result.scaling_factor = g_settings_get_uint(m_impl->settings, "scaling-factor");
    }
    return result;
}

namespace {

// GNOME's button layout, when its schema is installed and the value applies here.
std::optional<std::string> gnome_button_layout() {
    constexpr const char* schema_id = "org.gnome.desktop.wm.preferences";
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schema_id, TRUE) : nullptr;
    if (!schema) {
        return std::nullopt;
    }
    std::optional<std::string> layout;
    if (g_settings_schema_has_key(schema, "button-layout")) {
        GSettings* settings = g_settings_new(schema_id);
        // Null unless the user has set the key, which tells a deliberate choice from the schema's
        // default. A non-null value is owned here and released below.
        GVariant* user_value = g_settings_get_user_value(settings, "button-layout");
        // May be a colon-separated list such as "ubuntu:GNOME", hence the substring search.
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        // The schema's default belongs to GNOME's own shell; other desktops install the schema
        // without following it.
        if (user_value || (desktop && std::string_view(desktop).find("GNOME") != std::string_view::npos)) {
            layout = string_setting(settings, schema, "button-layout");
        }
        if (user_value) {
            g_variant_unref(user_value);
        }
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return layout;
}

} // namespace

WindowButtonLayout read_window_button_layout() {
    std::filesystem::path config;
    // A relative or empty XDG_CONFIG_HOME is ignored and $HOME/.config is used instead. With
    // neither variable usable, `config` stays empty and the user's files are skipped.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = std::filesystem::path(home) / ".config";
    }
    std::optional<std::string> layout;
    if (!config.empty()) {
        layout = read_gtk_decoration_layout(config / "gtk-3.0" / "settings.ini");
        if (!layout) {
            layout = read_gtk_decoration_layout(config / "gtk-4.0" / "settings.ini");
        }
    }
    if (!layout) {
        layout = gnome_button_layout();
    }
    if (!layout) {
        layout = read_gtk_decoration_layout("/etc/gtk-3.0/settings.ini");
    }
    return layout ? parse_button_layout(*layout) : WindowButtonLayout {};
}

WindowAppearance appearance_for_theme(std::string_view gtk_theme) {
    std::string lower(gtk_theme);
    // The cast to unsigned char matters: tolower() is undefined for negative values, which the
    // bytes of a non-ASCII theme name can be.
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Matches the ending only: "Adwaita:dark" is dark, "Darkness" is light.
    return lower.ends_with("-dark") || lower.ends_with(":dark") ? WindowAppearance::Dark
                                                                : WindowAppearance::Light;
}

} // namespace ui
