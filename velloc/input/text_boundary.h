#pragma once

// Word boundaries of a text field. Word moves follow Unicode word segmentation (UAX #29, from
// ICU): a move to the next word end stops at the end of the first segment that holds anything
// but white space, so punctuation counts as a word. Multi-click word ranges use a simpler
// character-class scan (`word_range_from_chars`), limited to 128 characters either side.
// `TextSelector` gives the word and line ranges of double and triple clicks.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rope/forward_reader.h"
#include "rope/rope.h"
#include "velloc/input/rope_ext.h"

namespace velloc {

namespace text_boundary {

enum class CharClass { Word, LineBreak, Whitespace, Other };

// How far a click's word range reaches either side of the clicked character.
inline constexpr size_t click_scan_chars = 128;

CharClass char_class(char32_t c);

// The range of the run around `c` at byte offset q; `before` nearest first.
ByteRange word_range_from_chars(size_t q, char32_t c, const std::vector<char32_t>& before,
                                const std::vector<char32_t>& after);

// The end of the first word segment after `offset` (clipped to a character boundary towards the
// start) that is not all white space; the text length when there is none. The common case
// reads through `reader`, which must read `text`.
size_t next_word_end(const rope::Rope& text, size_t offset);
size_t next_word_end(const rope::Rope& text, size_t offset, rope::ForwardReader& reader);
// The start of the last word segment before `offset` that is not all white space; 0 when none.
size_t previous_word_start(const rope::Rope& text, size_t offset);

} // namespace text_boundary

struct TextSelector {
    // None at the end of the text.
    static std::optional<ByteRange> word_range(const rope::Rope& text, size_t offset);
    // The buffer line of the offset, without its line break.
    static ByteRange line_range(const rope::Rope& text, size_t offset);
};

} // namespace velloc
