#pragma once

// The code editor's gutter, left of the text: its width (room for the line numbers of the whole
// text and for fold chevrons), the numbers of the visible lines, the indent guides of their
// leading whitespace, and one fold chevron per foldable visible line that folds or unfolds its
// region when pressed.

#include <optional>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/entity.h"
#include "ui/scene/path.h"
#include "ui/text/shaped_line.h"
#include "ui/text/text_run.h"
#include "velloc/input/frame_layout.h"

namespace ui {
class TextSystem;
}

namespace velloc {

class InputBaseState;

constexpr float fold_icon_px = 14.0F;

struct FoldIcon {
    size_t line { 0 };
    bool folded { false };
    ui::AnyElement element;
};

struct GutterLayout {
    // Per visible line: its number, then an empty line per further wrap row.
    std::optional<std::vector<std::vector<ui::ShapedLine>>> line_numbers;
    std::optional<ui::Path> indent_guides;
    std::vector<FoldIcon> fold_icons;
    std::optional<ui::Hitbox> gutter_hitbox;
};

// Where the gutter's numbers, cursor-line band and chevrons may show: the text's clip (the text
// element's bounds), widened over the field's left padding that the band reaches into. Lines
// scrolled partly out of the field, and those laid out below it, are cut where their text is.
ui::ContentMask gutter_mask(const InputBaseState& state, ui::Bounds<ui::Pixels> bounds);

float gutter_width(const InputBaseState& state, ui::TextSystem& ts, const ui::TextRun& text_run,
                   float font_size);

std::vector<std::vector<ui::ShapedLine>>
layout_line_numbers(const InputBaseState& state, const LastLayout& layout, std::optional<size_t> cursor_line,
                    ui::TextSystem& ts, const ui::TextRun& text_run, float font_size);

// One path of 1 px strokes; none when it cannot be built.
std::optional<ui::Path> layout_indent_guides(const InputBaseState& state, const LastLayout& layout,
                                             ui::Point<ui::Pixels> text_origin, ui::TextSystem& ts,
                                             const ui::TextRun& text_run, float font_size);

// Chevrons laid out and prepainted at their places (`element_origin`: the element's top-left).
std::vector<FoldIcon> layout_fold_icons(const ui::WeakEntity<InputBaseState>& weak,
                                        const InputBaseState& state, const LastLayout& layout,
                                        ui::Point<ui::Pixels> element_origin, float scroll_y,
                                        ui::ElementContext& cx);

} // namespace velloc
