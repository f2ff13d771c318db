#pragma once

// The main window's text fields on the view's field state: the single-line titles and project
// names and the multi-line notes. The text is laid out and painted here, with the caret, the
// selection and link colours; what was painted is kept per field so that clicks can place the
// caret and the notes can find the painted rectangles of their links. They take typed keys and
// the text-field actions directly until the text-field layer's element replaces them.

#include <optional>
#include <vector>

#include "app/main_window/main_window.h"
#include "ui/elements/text_element.h"

namespace quenza {

struct TextFieldLook {
    std::string placeholder;
    bool multiline { false };
    // Rows the field shows at least; it grows with its text up to `max_rows`.
    int min_rows { 1 };
    int max_rows { 1 };
    float line_height { 18 };
    std::optional<ui::Hsla> link_colour;
};

// What a field painted in its last frame, in window coordinates.
struct PaintedField {
    std::vector<ui::TextRow> rows;
    ui::Bounds<ui::Pixels> bounds;
    float line_height { 18 };
    size_t text_len { 0 };
};

ui::AnyElement text_field(FrameContext& f, const ui::Entity<TextField>& field, ui::ElementId id,
                          const TextFieldLook& look);
const PaintedField* painted_field(ui::App& app, const ui::Entity<TextField>& field);
// The rectangles `range` occupies in a painted field, one per row it touches.
std::vector<ui::Bounds<float>> range_rects(const PaintedField& painted, ByteRange range);
// The text offset nearest a window position.
size_t index_for_position(const PaintedField& painted, ui::Point<float> position);

ui::AnyElement notes_area(FrameContext& f, const ui::Entity<TextField>& field, ui::ElementId id,
                          std::string placeholder);

} // namespace quenza
