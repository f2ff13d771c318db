#pragma once

// Protocol positions (line, UTF-16 column) to byte offsets and back. A line past the end gives
// the text's end, a column past its line's end that line's end, a column inside a surrogate pair
// the start of its character: nothing here reads outside the text.

#include <optional>

#include "rope/rope.h"
#include "velloc/input/editor/lsp/types.h"
#include "velloc/input/rope_ext.h"

namespace velloc::lsp {

size_t position_to_offset(const rope::Rope& text, Position position);
Position offset_to_position(const rope::Rope& text, size_t offset);
// Both ends converted; none when the range ends before it starts.
std::optional<ByteRange> range_to_bytes(const rope::Rope& text, Range range);

} // namespace velloc::lsp
