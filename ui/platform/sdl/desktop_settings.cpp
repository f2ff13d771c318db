#include "ui/platform/sdl/desktop_settings.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace ui {

namespace {

constexpr const char* interface_schema = "org.gnome.desktop.interface";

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
    m_impl->schema = g_settings_schema_source_lookup(source, interface_schema, TRUE);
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
        result.appearance =
            appearance_for_theme(string_setting(m_impl->settings, m_impl->schema, "gtk-theme"));
    }
    if (g_settings_schema_has_key(m_impl->schema, "enable-animations")) {
        result.reduce_motion = !g_settings_get_boolean(m_impl->settings, "enable-animations");
    }
    if (g_settings_schema_has_key(m_impl->schema, "scaling-factor")) {
        result.scaling_factor = g_settings_get_uint(m_impl->settings, "scaling-factor");
    }
    return result;
}

WindowAppearance appearance_for_theme(std::string_view gtk_theme) {
    std::string lower(gtk_theme);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.ends_with("-dark") || lower.ends_with(":dark") ? WindowAppearance::Dark
                                                                : WindowAppearance::Light;
}

} // namespace ui
