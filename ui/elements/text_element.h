#pragma once

// Text in the element tree, laid out with the inherited text style: wrapped at the width it
// gets (white-space normal), or on one line (nowrap), cut with "…" when it has an ellipsis and
// no room. `StyledText` takes runs of differing style (their lengths in bytes add up to the
// text's length; missing parts use the inherited style). Hard line breaks ('\n') start rows.

#include <memory>
#include <string>
#include <vector>

#include "ui/elements/element_context.h"

namespace ui {

// One shaped row of a laid-out text.
struct TextRow {
    ShapedLine line;
    size_t start { 0 };
};

// Rows of `text` at `width` (none: unwrapped) in `style`, with optional runs.
std::vector<TextRow> layout_text_rows(TextSystem& text_system, std::string_view text, const TextStyle& style,
                                      const std::vector<TextRun>* runs, std::optional<Pixels> width);

class StyledText : public Element {
public:
    explicit StyledText(std::string text) : m_text(std::move(text)) {}
    StyledText(std::string text, std::vector<TextRun> runs)
        : m_text(std::move(text)), m_runs(std::move(runs)) {}

    StyledText&& with_runs(std::vector<TextRun> runs) && {
        m_runs = std::move(runs);
        return std::move(*this);
    }
    const std::string& text() const { return m_text; }

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds<Pixels> bounds, ElementContext& cx) override;
    void paint(Bounds<Pixels> bounds, ElementContext& cx) override;

private:
    struct LaidOutRows {
        std::optional<Pixels> width;
        std::vector<TextRow> rows;
        Size<Pixels> size;
    };

    std::string m_text;
    std::optional<std::vector<TextRun>> m_runs;
    // The inherited style this frame's layout measures with.
    TextStyle m_style;
    // Each hard line shaped unwrapped, once a frame.
    std::optional<std::vector<TextRow>> m_whole;
    // The rows of this frame's last measure.
    std::optional<LaidOutRows> m_laid_out;
};

inline StyledText text(std::string value) {
    return StyledText(std::move(value));
}

} // namespace ui
