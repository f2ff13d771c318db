#pragma once

// The image-source resolver a rich-text view uses unless its host gives one: local image files
// by absolute path or "file://" URL, read and checked once and kept. Nothing else is loaded: no
// network, no device files (a path must name a regular file), nothing over 64 MiB on disk,
// and no picture over 16,384 pixels a side or 64 MiB decoded; a refused image shows its
// placeholder. Main thread only.

#include <functional>
#include <optional>
#include <string_view>

#include "ui/elements/img.h"

namespace velloc {

using ImageSourceResolver = std::function<std::optional<ui::ImageSource>(std::string_view url)>;

ImageSourceResolver local_image_source();

} // namespace velloc
