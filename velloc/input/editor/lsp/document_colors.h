#pragma once

// Colour literals a provider found: protocol RGBA converted to HSLA, sorted by range start.

#include <utility>
#include <vector>

#include "ui/geometry/color.h"
#include "velloc/input/editor/lsp/types.h"

namespace velloc::lsp {

using DocumentColor = std::pair<Range, ui::Hsla>;

// More entries than this in one answer and the answer is ignored.
inline constexpr size_t max_document_colors = 10'000;

ui::Hsla rgba_to_hsla(const Color& color);
std::vector<DocumentColor> document_colors_from_response(const std::vector<ColorInformation>& colors);

} // namespace velloc::lsp
