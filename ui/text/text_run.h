#pragma once

// A run of styled text: `len` bytes of a line in one font and colour, with an optional
// background, underline and strikethrough. A line is shaped from a list of runs whose
// lengths add up to the line's length in bytes.

#include <cstddef>
#include <optional>

#include "ui/geometry/color.h"
#include "ui/text/font.h"

namespace ui {

struct UnderlineStyle {
    std::optional<Hsla> color; // the run's colour when unset
    Pixels thickness { 1 };
    bool wavy { false };

    bool operator==(const UnderlineStyle&) const = default;
};

struct StrikethroughStyle {
    std::optional<Hsla> color;
    Pixels thickness { 1 };

    bool operator==(const StrikethroughStyle&) const = default;
};

struct TextRun {
    size_t len { 0 };
    Font font;
    Hsla color;
    std::optional<Hsla> background;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;

    bool operator==(const TextRun&) const = default;
};

size_t hash_value(const TextRun& run);

} // namespace ui
