#pragma once

// What a text field keeps between frames for its layout and painting: the configured and
// resolved editor colours, the text area's decorations, the longest-line and inline-token width
// caches, the scrollbar geometry the last prepaint wrote, and what the last paint recorded
// (selection, IME caret) so that the next frame can tell what changed; the field itself keeps the
// text bounds, the content size and the caret's wrap side.

#include <memory>
#include <optional>
#include <utility>

#include "ui/geometry/geometry.h"
#include "velloc/input/decoration_collections.h"
#include "velloc/input/decorations.h"
#include "velloc/input/frame_layout.h"
#include "velloc/input/highlight_runs.h"
#include "velloc/input/inline_token_cache.h"
#include "velloc/input/selections.h"

namespace velloc {

// Written by every prepaint of a multi-line field, read by its scrollbar.
struct ScrollbarGeometry {
    ui::Bounds<ui::Pixels> area;
    float content_width { 0 };
    float content_height { 0 };
    ui::Point<ui::Pixels> scroll_offset;
    bool soft_wrap { true };
};

struct TextLayoutState {
    InputEditorStyle editor_style;
    InputEditorStyle resolved_style { InputEditorStyle {}.resolved(InputEditorStyle::theme_tokens_light()) };
    TextareaExtras textarea_extras;
    // The code editor's decorations.
    DecorationCollections<TextDecoration> text_decorations;
    DecorationCollections<RangeDecoration> range_decorations;
    std::optional<std::pair<LongestLineKey, float>> longest_line;
    std::unique_ptr<TokenLayoutCache> token_cache;
    std::optional<ScrollbarGeometry> scrollbar;
    std::optional<CursorSelection> last_selection;
    std::optional<size_t> ime_caret_offset;
    bool show_whitespace { false };
    // The code editor's offered completion, shown as ghost text at the caret until taken.
    std::optional<std::string> inline_completion;
    // Room below the last line of a code editor, in lines; by default half the height.
    std::optional<size_t> bottom_overscroll_lines;
    bool wrapping_indent { true };
};

} // namespace velloc
