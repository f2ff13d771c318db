#pragma once

// gumbo's tree construction takes time that grows with the square of the nesting depth
// (10,000 nested elements take seconds). Before a text reaches it, the nesting is estimated by
// counting start and end tags; from the first tag that would nest deeper than the bound, the
// rest of the text is escaped so that it reads as text.

#include <string>
#include <string_view>

namespace velloc::html {

constexpr size_t max_nesting = 512;

// The text with its too deeply nested tail escaped; empty when nothing needed escaping.
std::string bound_nesting(std::string_view html);

} // namespace velloc::html
