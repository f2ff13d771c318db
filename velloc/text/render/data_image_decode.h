#pragma once

// The pixels of an image carried in a document's data: URL. Raster formats are decoded as they
// are; SVG is rasterised with librsvg at the display's scale, its size bounded, and never
// allowed to load anything outside its own bytes. The result is kept in the image, so each image
// is decoded once (SVG once per scale). Main thread only.

#include <memory>
#include <span>

#include "ui/geometry/geometry.h"
#include "ui/scene/primitives.h"
#include "velloc/text/inline_node.h"

namespace velloc {

struct DecodedDataImage {
    std::shared_ptr<const ui::ImageData> pixels;
    // The size it is shown at when the document gives none, in logical pixels.
    ui::Size<ui::Pixels> size;
    // Device pixels per logical pixel of `pixels`.
    float scale { 1 };
};

// None when the bytes are not an image we can read.
std::shared_ptr<const DecodedDataImage> decode_data_image(const DataImage& image, float scale);

// An SVG document at its own size (or its view box's, or 300 by 150), fitted into 2048 logical
// pixels a side, at `scale`. None for malformed documents.
std::shared_ptr<const DecodedDataImage> rasterize_svg_image(std::span<const uint8_t> svg, float scale);

} // namespace velloc
