#pragma once

// The range a double click selects around byte `index` of a text: a word, a run of spaces or
// of punctuation, by the text fields' character classes. None for an empty text.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace velloc::inline_text {

std::optional<std::pair<size_t, size_t>> click_word_range(std::string_view text, size_t index);

} // namespace velloc::inline_text
