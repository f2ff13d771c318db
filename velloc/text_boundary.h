#pragma once

// Words and lines around a byte offset of plain text, for double- and triple-click selection in
// the window selection, in rich text and (through `CharType`) in text fields. A word is a run of
// letters, marks, digits and "_" of any script, except that CJK ideographs and kana stand one
// per character; a run of white space is a word of its own; anything else is one character.
// Runs reach at most 128 characters either side of the clicked one, so a click in a huge
// unbroken word costs bounded work. Offsets are UTF-8 byte offsets; results lie on character
// boundaries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "velloc/input/rope_ext.h"

namespace velloc {

struct CharType {
    enum Value : uint8_t { Word = 0, Whitespace = 1, Newline = 2, Other = 3 };
    Value value { Other };

    static CharType from(char32_t c);
    bool operator==(const CharType&) const = default;
    bool operator==(Value v) const { return value == v; }
};

namespace text_boundary {

// How many characters a run reaches either side of the one under the offset.
inline constexpr size_t word_scan_chars = 128;

// The run around `offset` (clamped to the text and moved left onto a character boundary); none
// when that lands at the end of the text.
std::optional<ByteRange> word_range_at(std::string_view text, size_t offset);
// The line around `offset` without its line break; only "\n" separates lines, and an offset on
// a break belongs to the line that the break ends.
ByteRange line_range_at(std::string_view text, size_t offset);

// Moves `offset` into the text and left onto the start of the character it falls in.
size_t clip_to_char_start(std::string_view text, size_t offset);

} // namespace text_boundary

namespace text::selection {

// `offset` clipped to the text and moved to the start of the character it falls in; an offset at
// or past the end is the start of the last character.
size_t clip_offset(std::string_view text, size_t offset);
// As `text_boundary::word_range_at`, but an offset at or past the end takes the last character;
// none only for an empty text.
std::optional<ByteRange> word_range_at(std::string_view text, size_t offset);

} // namespace text::selection

} // namespace velloc
