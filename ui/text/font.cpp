#include "ui/text/font.h"

#include <array>
#include <functional>
#include <utility>

namespace ui {

namespace {

struct FontAlias {
    std::string_view name;
    std::string_view families;
};

// The app names the platform's fonts; these are the Linux faces that stand in for them.
// The generic family at the end keeps text readable where the package is missing.
constexpr std::array font_aliases {
    FontAlias { ".SystemUIFont", "Inter,sans-serif" },
    FontAlias { "system-ui", "Inter,sans-serif" },
    FontAlias { "Menlo", "DejaVu Sans Mono,monospace" },
};

void hash_combine(size_t& seed, size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

Font font(std::string family) {
    return Font { .family = std::move(family) };
}

size_t hash_value(const Font& font) {
    size_t seed = std::hash<std::string_view> {}(font.family);
    for (const auto& feature : font.features) {
        hash_combine(seed, std::hash<std::string_view> {}(feature.tag));
        hash_combine(seed, feature.value);
    }
    for (const auto& fallback : font.fallbacks) {
        hash_combine(seed, std::hash<std::string_view> {}(fallback));
    }
    hash_combine(seed, std::hash<float> {}(font.weight));
    hash_combine(seed, static_cast<size_t>(font.style));
    return seed;
}

std::string fontconfig_families(std::string_view family) {
    for (const auto& alias : font_aliases) {
        if (alias.name == family) {
            return std::string(alias.families);
        }
    }
    if (family.empty()) {
        return "Inter,sans-serif";
    }
    return std::string(family);
}

} // namespace ui
