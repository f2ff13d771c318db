#pragma once

// The element that lays out and paints one text field each frame. Prepaint keeps the display
// map's font and wrap width current, picks the visible lines, turns highlights and decorations
// into runs, shapes the visible wrap rows, places inline tokens, builds selection paths and
// caret rectangles and scrolls the caret into view; paint draws all of it, registers the field
// as the window's text input and writes the frame layout back into the field for hit testing.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/entity.h"
#include "ui/input_handler.h"
#include "ui/scene/path.h"
#include "velloc/input/frame_layout.h"
#include "velloc/input/gutter.h"
#include "velloc/input/inline_tokens.h"

namespace velloc {

class InputBaseState;

struct CursorRenderInfo {
    // Window coordinates; the vertical scroll is added by paint.
    ui::Bounds<ui::Pixels> bounds;
    bool active { false };
};

struct PrepaintState {
    std::optional<size_t> cursor_line;
    LastLayout last_layout;
    std::vector<ui::AnyElement> token_elements;
    std::vector<CursorRenderInfo> cursors;
    std::vector<ui::Path> selection_paths;
    std::vector<ui::Hitbox> decoration_hitboxes;
    std::vector<std::pair<ui::Path, ui::Hsla>> range_decoration_paths;
    std::vector<std::pair<ui::Path, ui::Hsla>> range_decoration_outlines;
    // Each match with whether it is the current one.
    std::vector<std::pair<ui::Path, bool>> search_match_paths;
    std::vector<std::pair<ui::Path, ui::Hsla>> document_color_paths;
    std::optional<ui::Path> hover_range_path;
    GutterLayout gutter;
    std::optional<ui::ShapedLine> inline_completion_head;
    std::vector<ui::ShapedLine> inline_completion_lines;
    float ghost_height { 0 };
    ui::Hitbox hitbox;
    ui::Size<ui::Pixels> scroll_size;
    ui::Point<ui::Pixels> scroll_offset;
    // The text origin (element origin moved by the scroll offset) and the element's size.
    ui::Bounds<ui::Pixels> bounds;
};

using InputHandlerFactory = std::function<std::unique_ptr<ui::InputHandler>(ui::Bounds<ui::Pixels>)>;

class TextElement final : public ui::Element {
public:
    TextElement(ui::WeakEntity<InputBaseState> state, SharedString placeholder,
                InputHandlerFactory input_handler)
        : m_state(std::move(state)), m_placeholder(std::move(placeholder)),
          m_input_handler(std::move(input_handler)) {}

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

    const std::optional<PrepaintState>& prepainted() const { return m_prepainted; }

private:
    PrepaintState run_prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx);

    ui::WeakEntity<InputBaseState> m_state;
    SharedString m_placeholder;
    InputHandlerFactory m_input_handler;
    std::optional<PrepaintState> m_prepainted;
};

// The row count an auto-growing field asks for, from its layout: min(max(rows, 1), max rows).
size_t requested_rows(const InputBaseState& state);

} // namespace velloc
