#pragma once

// Small helpers of the rich-text renderers: the marker drawn before a list item, and the image
// carried inside a data: URL.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velloc/text/inline_node.h"

namespace velloc::utils {

// `index` counts the list items before this one; `depth` is 0 for a top-level list.
std::string list_item_prefix(size_t index, std::optional<uint32_t> start, bool ordered, size_t depth);

// The still encoded image of a data: URL with an image MIME type; none otherwise.
std::shared_ptr<const DataImage> data_url_image(std::string_view url);

} // namespace velloc::utils
