/*
 * Both directions go through UTF-16 offsets counted over the whole rope: a column is the
 * difference between the count at an offset and the count at its line's start. Range conversion
 * runs the position conversion once for each end.
 */
#include "velloc/input/editor/lsp/positions.h"

#include <algorithm>

namespace velloc::lsp {

size_t position_to_offset(const rope::Rope& text, Position position) {
    if (position.line >= text.line_count()) {
        return text.len();
    }
    size_t start = text.line_start(position.line);
    size_t end = text.line_end_offset(position.line);
    // A CRLF line ends before its carriage return.
    if (end > start && text.to_string({ end - 1, end }) == "\r") {
        --end;
    }
    size_t start16 = text.offset_to_offset_utf16(start);
    size_t end16 = text.offset_to_offset_utf16(end);
    // A column is capped in UTF-16 units: on a line of 5 units, character 9 gives the line's end.
    size_t target = start16 + std::min<size_t>(position.character, end16 - start16);
    return std::clamp(text.offset_utf16_to_offset(target), start, end);
}

Position offset_to_position(const rope::Rope& text, size_t offset) {
    offset = text.clip_offset(std::min(offset, text.len()), rope::Bias::Left);
    rope::Point point = text.offset_to_point(offset);
    size_t start = text.line_start(point.row);
    size_t column = text.offset_to_offset_utf16(offset) - text.offset_to_offset_utf16(start);
    return { point.row, static_cast<uint32_t>(column) };
}

std::optional<ByteRange> range_to_bytes(const rope::Rope& text, Range range) {
    size_t start = position_to_offset(text, range.start);
    size_t end = position_to_offset(text, range.end);
    // Equal ends pass and give an empty range, which is how an insertion is expressed.
    if (end < start) {
        return std::nullopt;
    }
    return ByteRange { start, end };
}

} // namespace velloc::lsp
