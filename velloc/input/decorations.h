#pragma once

// Styled byte ranges that a field's owner lays over its text, apart from syntax highlighting.
// A `TextDecoration` changes the text's runs (colour, weight, underline); a `RangeDecoration`
// is drawn as a shape behind or around the text. A text area gets its decorations from
// `TextareaExtras`: an optional range finder run over the whole text on every render, whose
// ranges become coloured text decorations with a pointing-hand cursor over them.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "rope/rope.h"
#include "velloc/input/highlight_runs.h"

namespace velloc {

struct TextDecoration {
    HighlightStyle style;
    ByteRange range;
};

struct RangeDecoration {
    ByteRange range;
    // None: the field's primary colour.
    std::optional<ui::Hsla> color;
    bool outline { false };
};

using RangeFinder = std::function<std::vector<ByteRange>(std::string_view)>;

struct TextareaExtras {
    std::vector<TextDecoration> decorations;
    RangeFinder range_finder;
    ui::Hsla color { ui::hsla(0.6F, 0.8F, 0.45F, 1) };

    // Replaces the decorations with the finder's ranges of `text`; nothing without a finder.
    void prepare_text(const rope::Rope& text);
};

// Lays the decoration lists (the last first) over `list` within [start, end); none when the
// result is empty.
std::optional<HighlightList>
compose_decoration_collections(HighlightList list,
                               const std::vector<const std::vector<TextDecoration>*>& collections,
                               size_t start, size_t end);

} // namespace velloc
