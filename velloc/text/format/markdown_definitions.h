#pragma once

// cmark-gfm takes link reference definitions out of its tree. The top-level ones are found
// again in the source lines that no block covers and put back as definition nodes, so that
// the document keeps its definition blocks and the context learns the definitions.

#include <functional>
#include <string_view>

#include "velloc/text/format/markdown_tree.h"

namespace velloc::markdown {

// `base` is where the parsed text starts in `document`; `point_at` turns a document offset
// into a point.
void restore_definitions(Node& root, std::string_view document, size_t base,
                         const std::function<Point(size_t)>& point_at);

} // namespace velloc::markdown
