#pragma once

// Web links inside task notes: the ranges the text areas highlight and the link that
// "open link" follows. Words are split at white space; trailing punctuation is not part
// of a link.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velloc/input/rope_ext.h"

namespace quenza {

using velloc::ByteRange;

std::vector<ByteRange> http_url_ranges(std::string_view text);
std::optional<std::string> first_http_url(std::string_view text);

} // namespace quenza
