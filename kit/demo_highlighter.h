#pragma once

// The highlighter of the kit's demo language, a small C-like syntax: line comments, string
// literals, numbers and keywords get colours, and every brace pair spanning three lines or more
// is a foldable region. `demo_highlight_styles` names the colours for these and for the demo
// provider's semantic tokens. It rescans the whole text on each update: it serves the gallery's
// short samples, not large files. Main thread only.

#include <memory>
#include <vector>

#include "velloc/input/input_highlighter.h"

namespace kit {

class DemoHighlighter final : public velloc::InputHighlighter {
public:
    void update(const std::optional<velloc::InputEdit>& edit, const rope::Rope& text, bool folding) override;
    velloc::HighlightList highlight(velloc::ByteRange range,
                                    const velloc::HighlightStyleResolver& styles) const override;
    // The regions whose lines meet the lines of `range`.
    std::vector<velloc::FoldRange> fold_candidates(velloc::ByteRange range) const override;

private:
    struct Token {
        velloc::ByteRange range;
        const char* name;
    };
    rope::Rope m_text;
    std::vector<Token> m_tokens;
    std::vector<velloc::FoldRange> m_folds;
};

std::shared_ptr<const velloc::HighlightStyleResolver> demo_highlight_styles();

} // namespace kit
