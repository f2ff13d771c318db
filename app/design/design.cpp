/*
 * Turns the text of the "design" preference into layout numbers and colour overrides and installs
 * the result as an app global. `init` fetches the text and passes it to `parse`, which walks it
 * line by line, looks each key up in one of the two tables and hands the value to the number or
 * colour reader. A value its reader rejects changes nothing, so a bad line costs only itself. The
 * global is a snapshot: a later change to the preference shows only after `init` runs again.
 */
#include "app/design/design.h"

#include <charconv>
#include <optional>

#include "app/design/color_conversion.h"
#include "app/preferences.h"

namespace quenza {

Metrics Metrics::current(ui::App& app) {
    if (const Design* design = app.try_global<Design>()) {
        return design->metrics;
    }
    return Metrics {};
}

namespace design {

// Each row ties a key to its field through a member pointer, so `parse` needs no branch per
// metric. The array size must match the row count: a missing row would leave an entry with an
// empty key and a null field pointer, which the line `metric.=5` would match.
const std::array<MetricEntry, 20> METRICS { {
    { "edge_padding", "Sidebar & content padding", 0, 32, 1, &Metrics::edge_padding },
    { "sidebar_padding_y", "Item vertical padding", 0, 16, 0.5F, &Metrics::sidebar_padding_y },
    { "sidebar_padding_x", "Item horizontal padding", 0, 24, 1, &Metrics::sidebar_padding_x },
    { "task_padding_y", "Vertical padding", 0, 16, 0.5F, &Metrics::task_padding_y },
    { "task_padding_x", "Horizontal padding", 0, 24, 1, &Metrics::task_padding_x },
    { "sidebar_icon_gap", "Icon gap", 0, 24, 1, &Metrics::sidebar_icon_gap },
    { "link_gap", "Link spacing", 0, 24, 1, &Metrics::link_gap },
    { "checkbox_gap", "Checkbox gap", 0, 24, 1, &Metrics::checkbox_gap },
    { "in_progress_gap", "Started marker gap", 0, 24, 1, &Metrics::in_progress_gap },
    { "project_group_gap", "Project group spacing", 8, 48, 1, &Metrics::project_group_gap },
    { "group_heading_font_weight", "Project heading weight", 100, 900, 100,
      &Metrics::group_heading_font_weight },
    { "sidebar_group_gap", "Group spacing", 0, 48, 1, &Metrics::sidebar_group_gap },
    { "project_gap", "Project spacing", 0, 24, 1, &Metrics::project_gap },
    { "no_project_gap", "No Project top spacing", 0, 32, 1, &Metrics::no_project_gap },
    { "header_font_size", "Font size", 10, 28, 0.5F, &Metrics::header_font_size },
    { "header_font_weight", "Font weight", 100, 900, 100, &Metrics::header_font_weight },
    { "header_icon_size", "Icon size", 10, 32, 0.5F, &Metrics::header_icon_size },
    { "header_offset_y", "Vertical offset", -16, 16, 1, &Metrics::header_offset_y },
    { "secondary_font_size", "Secondary text size", 9, 16, 0.5F, &Metrics::secondary_font_size },
    { "bounce_stretch", "Bounce stretch", 0.05F, 1, 0.05F, &Metrics::bounce_stretch },
} };

const std::array<ColorEntry, 26> COLORS { {
    { "background", "Background" },
    { "text", "Text" },
    { "secondary", "Secondary text" },
    { "muted", "Muted text" },
    { "icon", "Icons" },
    { "icon_secondary", "Subheading icons" },
    { "header", "Background" },
    { "divider", "Divider" },
    { "sidebar", "Background" },
    { "sidebar_border", "Border" },
    { "sidebar_selected", "Selected item" },
    { "selected", "Selected" },
    { "hover", "Hover & chip fill" },
    { "accent", "Accent & drop outline" },
    { "border", "Checkbox border" },
    { "check", "Checked box" },
    { "in_progress", "Started marker" },
    { "checkmark", "Checkmark" },
    { "control", "Tab track" },
    { "badge", "Project badge" },
    { "link", "Link icon" },
    { "drag", "Dragged" },
    { "project_drag", "Dragged project" },
    { "task_gap", "Drop zone" },
    { "sidebar_gap", "Drop zone" },
    { "add_hover", "Add button hover" },
} };

namespace {

// Decimal notation only: digits, one sign, a point and an exponent; no white space, no
// "inf" or "nan".
std::optional<float> parse_number(std::string_view text) {
    // `from_chars` would accept "inf" and "nan"; their letters fail here.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) {
        return std::nullopt;
    }
    // `from_chars` takes a leading minus but no plus, so one plus is dropped first. The check
    // after it keeps `+-3` from passing as -3.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+') {
            return std::nullopt;
        }
    }
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests matter: `1e99` is out of float range and sets the error, while `5e` or `1-2`
    // yields a leading number and stops before the end of the text.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Builds the value from the left in base 16: `80` gives 8 * 16 + 0 = 128.
std::optional<int> hex_pair(std::string_view pair) {
    int value = 0;
    for (char c : pair) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

std::optional<ui::Hsla> parse_color(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
    if (!text.starts_with('#') || (text.size() != 7 && text.size() != 9)) {
        return std::nullopt;
    }
    // Alpha starts at 255, so a six-digit colour comes out opaque.
    int channels[4] = { 0, 0, 0, 255 };
    // Seven characters give three rounds and nine give four, so `i` stays within `channels`.
    for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        auto value = hex_pair(text.substr(1 + i * 2, 2));
        if (!value) {
            return std::nullopt;
        }
        channels[i] = *value;
    }
    return hsla_from_rgb(channels[0] / 255.0F, channels[1] / 255.0F, channels[2] / 255.0F,
                         channels[3] / 255.0F);
}

} // namespace

Design parse(std::string_view text) {
    Design design;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The empty remainder ends the loop after an unterminated last line; there `end + 1` would
        // wrap to 0 and yield the same line again.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // On an unterminated last line a carriage return stays in the value: a number is refused
        // for it, a colour has it trimmed.
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        if (key.starts_with("metric.")) {
            key.remove_prefix(7);
            for (const MetricEntry& entry : METRICS) {
                if (entry.key == key) {
                    if (auto number = parse_number(value)) {
                        // The row's `min` and `max` are not applied: 40 is stored for
                        // `edge_padding` although its row ends at 32. A repeated key overwrites
                        // the earlier number.
                        design.metrics.*entry.field = *number;
                    }
                    break;
                }
            }
        } else if (key.starts_with("color.")) {
            key.remove_prefix(6);
            for (const ColorEntry& entry : COLORS) {
                if (entry.key == key) {
                    if (auto color = parse_color(value)) {
                        design.colors.insert_or_assign(std::string(key), *color);
                    }
                    break;
                }
            }
        }
    }
    return design;
}

void init(ui::App& app) {
    std::optional<std::string> text;
    if (auto* preferences = app.try_global<Preferences>()) {
        text = preferences->value("design");
    }
    // A `Design` is installed even when there is no store or no saved text, so `global<Design>()`
    // can be read from here on.
    app.set_global(text ? parse(*text) : Design {});
}

} // namespace design

} // namespace quenza
