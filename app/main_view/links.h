#pragma once

// Web links inside task notes: the ranges the text areas highlight and the link that
// "open link" follows. Words are split at Unicode white space; trailing punctuation is not part
// of a link.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velloc/input/rope_ext.h"

namespace quenza {

using velloc::ByteRange;

std::vector<ByteRange> http_url_ranges(std::string_view text);
// The length in bytes of the Unicode white space character at `at`, or 0 when there is none.
size_t white_space_at(std::string_view text, size_t at);
std::optional<std::string> first_http_url(std::string_view text);

} // namespace quenza
