#pragma once

// Front matter: a "---" (YAML) or "+++" (TOML) line at the very start of a Markdown text, up to
// the next line of the same fence. It is cut off before cmark-gfm sees the text.

#include <optional>
#include <string_view>
#include <utility>

#include "velloc/text/format/markdown_tree.h"

namespace velloc::markdown {

// The front matter node and the byte length it takes, when the text starts with one.
std::optional<std::pair<Node, size_t>> front_matter(std::string_view source);

} // namespace velloc::markdown
