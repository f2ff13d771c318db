#pragma once

// One highlight over a byte range of an inline text: a style laid over the text's own (colour,
// weight, style, background, decorations, fade-out), the size of inline code and a font family.
// Lists of them style a paragraph; `combine_highlights` stacks two lists into one sorted list of
// disjoint segments, and `fade_highlights` lays the stream fade over it.

#include <optional>
#include <string>

#include "velloc/text/leaf_data.h"
#include "velloc/text/text_view_style.h"

namespace velloc {

struct InlineHighlight {
    HighlightStyle style;
    bool code { false };
    // Applied by the inline layout to code ranges only.
    float code_size { 1.0f };
    std::optional<std::string> font_family;

    bool operator==(const InlineHighlight&) const = default;
};

namespace inline_text {
// Two lists (ranges may overlap) merged into sorted, disjoint segments, each carrying the fold of
// the highlights that cover it in the order they opened; uncovered bytes give no segment.
Ranged<InlineHighlight> combine_highlights(const Ranged<InlineHighlight>& first,
                                           const Ranged<InlineHighlight>& second);
// Each fade becomes a fade-out highlight stacked over the highlights; a faded background loses
// alpha with its text.
Ranged<InlineHighlight> fade_highlights(const Ranged<InlineHighlight>& highlights,
                                        const Ranged<float>& fades);
} // namespace inline_text

} // namespace velloc
