#pragma once

// gumbo's tree construction takes time that grows with the square of the nesting depth
// (10,000 nested elements take seconds). Before a text reaches it, the nesting is estimated by
// counting start and end tags; tags that would nest deeper than the bound are left out, with
// their partners, so that the deeper content keeps its text and loses only its structure.

#include <string>
#include <string_view>

namespace velloc::html {

constexpr size_t max_nesting = 512;

// The text without its too deeply nested tags; empty when nothing had to go.
std::string bound_nesting(std::string_view html);

} // namespace velloc::html
