#pragma once

// Overrides of the theme's tokens from outside the program, as JSON:
//     {"colors": {"surface": "#FFFFFF", "selection": "#55A0FC4D"},
//      "radius": {"md": 4}, "fonts": {"ui": "Inter", "mono": "DejaVu Sans Mono"}, "dark": false}
// Colours are "#RRGGBB" or "#RRGGBBAA". An unknown section or token, a bad colour or a value
// of the wrong kind is refused with a message naming it; everything else is applied and the
// refused tokens keep their values. Nothing here aborts.

#include <string_view>
#include <vector>

#include "base/error.h"
#include "velloc/theme.h"

namespace velloc {

// The refusals, in file order; empty when everything was applied.
std::vector<base::Error> apply_theme_overrides(Theme& theme, std::string_view json_text);

// "#RRGGBB" or "#RRGGBBAA".
base::Result<ui::Hsla> parse_hex_color(std::string_view text);

} // namespace velloc
