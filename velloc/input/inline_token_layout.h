#pragma once

// Inline tokens during a frame: measuring their chips (widths cached per token value and
// metrics, handed to the text wrapper so tokens wrap as unbreakable pieces), laying out the
// rows of lines that hold tokens as text and token fragments, and building and placing the chip
// elements, which select and activate their token on click.

#include <map>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/entity.h"
#include "ui/text/text_run.h"
#include "velloc/input/frame_layout.h"
#include "velloc/input/inline_token_cache.h"

namespace ui {
class TextSystem;
}

namespace velloc {

class InputBaseState;

// The token gate: not masked, tokens not shown as plain text, no input mask, at least one span.
bool tokens_shown(const InputBaseState& state);

// Chip elements laid out while measuring, by span start, for placement to reuse.
using MeasuredTokens = std::map<size_t, ui::AnyElement>;

MeasuredTokens measure_tokens(const ui::Entity<InputBaseState>& field, const TokenMetricsKey& key,
                              ui::ElementContext& cx);

// One layout per visible line; `runs` cover the text from `runs_origin` on.
std::vector<LineLayout> layout_token_lines(const std::vector<size_t>& lines, const InputBaseState& state,
                                           ui::TextSystem& ts, float font_size,
                                           const std::vector<ui::TextRun>& runs, size_t runs_origin,
                                           const ui::TextRun& fallback, bool single_line);

std::vector<ui::AnyElement> prepaint_tokens(const ui::Entity<InputBaseState>& field, const LastLayout& layout,
                                            ui::Point<ui::Pixels> origin, MeasuredTokens measured,
                                            ui::ElementContext& cx);

// A selected range without the token spans in it (tokens show their selection themselves).
std::vector<ByteRange> selection_pieces(const InputBaseState& state, ByteRange range, bool tokens);

} // namespace velloc
