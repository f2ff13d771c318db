#include "velloc/theme_overrides.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace velloc {

base::Result<ui::Hsla> parse_hex_color(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) {
        return base::fail("expected #RRGGBB or #RRGGBBAA");
    }
    if (text.front() != '#') {
        return base::fail("expected #RRGGBB or #RRGGBBAA");
    }
    uint32_t value = 0;
    auto digits = text.substr(1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return base::fail("expected #RRGGBB or #RRGGBBAA");
    }
    return digits.size() == 6 ? ui::rgb(value) : ui::rgba(value);
}

std::vector<base::Error> apply_theme_overrides(Theme& theme, std::string_view json_text) {
    std::vector<base::Error> refused;
    nlohmann::json document = nlohmann::json::parse(json_text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        refused.emplace_back("The theme overrides are not a JSON object; the theme stays as it is.");
        return refused;
    }
    auto refuse = [&](std::string message) { refused.emplace_back(std::move(message)); };
    for (const auto& [section, value] : document.items()) {
        if (section == "colors") {
            if (!value.is_object()) {
                refuse("Theme colours must be an object of token names and colours.");
                continue;
            }
            for (const auto& [token, color] : value.items()) {
                ui::Hsla* field = theme.tokens.colors.find(token);
                if (!field) {
                    refuse(fmt::format("Unknown colour token \"{}\" in the theme overrides.", token));
                    continue;
                }
                if (!color.is_string()) {
                    refuse(fmt::format("Bad colour {} for \"{}\": expected #RRGGBB or #RRGGBBAA.",
                                       color.dump(), token));
                    continue;
                }
                auto parsed = parse_hex_color(color.get_ref<const std::string&>());
                if (!parsed) {
                    refuse(fmt::format("Bad colour \"{}\" for \"{}\": {}.",
                                       color.get_ref<const std::string&>(), token, parsed.error().message()));
                    continue;
                }
                *field = *parsed;
            }
        } else if (section == "radius") {
            if (!value.is_object()) {
                refuse("Theme radii must be an object of names and pixel sizes.");
                continue;
            }
            RadiusTokens& r = theme.tokens.radius;
            std::pair<const char*, float*> fields[] = { { "none", &r.none }, { "sm", &r.sm },
                                                        { "md", &r.md },     { "lg", &r.lg },
                                                        { "xl", &r.xl },     { "full", &r.full } };
            for (const auto& [name, size] : value.items()) {
                auto it = std::ranges::find_if(fields, [&](const auto& f) { return name == f.first; });
                if (it == std::end(fields)) {
                    refuse(fmt::format("Unknown radius \"{}\" in the theme overrides.", name));
                } else if (!size.is_number() || size.get<double>() < 0) {
                    refuse(fmt::format("Bad radius {} for \"{}\": expected a size in pixels, 0 or more.",
                                       size.dump(), name));
                } else {
                    *it->second = size.get<float>();
                }
            }
        } else if (section == "fonts") {
            if (!value.is_object()) {
                refuse("Theme fonts must be an object with \"ui\" and \"mono\" family names.");
                continue;
            }
            for (const auto& [name, family] : value.items()) {
                std::string* field = name == "ui"     ? &theme.tokens.typography.ui_font_family
                                     : name == "mono" ? &theme.tokens.typography.mono_font_family
                                                      : nullptr;
                if (!field) {
                    refuse(fmt::format("Unknown font \"{}\" in the theme overrides.", name));
                } else if (!family.is_string() || family.get_ref<const std::string&>().empty()) {
                    refuse(fmt::format("Bad font family {} for \"{}\".", family.dump(), name));
                } else {
                    *field = family.get<std::string>();
                }
            }
        } else if (section == "dark") {
            if (!value.is_boolean()) {
                refuse(fmt::format("Bad value {} for \"dark\": expected true or false.", value.dump()));
                continue;
            }
            theme.dark = value.get<bool>();
        } else {
            refuse(fmt::format("Unknown section \"{}\" in the theme overrides.", section));
        }
    }
    return refused;
}

} // namespace velloc
