#pragma once

// RopeExt: the offset helpers that every part of a text field uses on its rope. All positions
// are UTF-8 byte offsets; only a line feed ends a line (a carriage return belongs to its line).
// Nothing here fails: offsets and rows past the end count as the end.

#include <cstdint>
#include <optional>
#include <string_view>

#include "rope/rope.h"

namespace velloc {

using ByteRange = rope::Range;

// A Language Server Protocol position: line and character, the character counting Unicode
// scalar values from the line's start.
struct ProtocolPosition {
    uint32_t line { 0 };
    uint32_t character { 0 };
    bool operator==(const ProtocolPosition&) const = default;
};

struct RopeExt {
    static size_t clip_offset(const rope::Rope& text, size_t offset, rope::Bias bias);
    static rope::Rope slice_line(const rope::Rope& text, size_t row);
    static size_t line_end_offset(const rope::Rope& text, size_t row);
    static rope::Point offset_to_point(const rope::Rope& text, size_t offset);
    static ProtocolPosition offset_to_position(const rope::Rope& text, size_t offset);
    static size_t position_to_offset(const rope::Rope& text, ProtocolPosition position);
    static size_t char_index_to_offset(const rope::Rope& text, size_t index);
    static size_t offset_to_char_index(const rope::Rope& text, size_t offset);
    static std::optional<char32_t> char_at(const rope::Rope& text, size_t offset);
    static std::optional<ByteRange> word_range(const rope::Rope& text, size_t offset);
    // The start is clipped left and the end right, so a range that cuts characters widens.
    static void replace(rope::Rope& text, ByteRange range, std::string_view new_text);
    // The same with a rope, whose chunks the text then shares.
    static void replace(rope::Rope& text, ByteRange range, const rope::Rope& new_text);
};

// Underscore, or alphabetic or numeric in Unicode.
bool is_word_char(char32_t c);
// Unicode White_Space.
bool is_white_space(char32_t c);
bool is_alphanumeric(char32_t c);

} // namespace velloc
