#pragma once

// Raster images (PNG, JPEG, GIF, BMP) decoded with gdk-pixbuf into premultiplied BGRA, the
// byte order Cairo's ARGB32 surfaces use on little-endian machines. Input may come from
// outside (pasted or synced pictures), so the format is checked by its signature and the
// declared dimensions are refused before any pixel memory is allocated. Any thread.

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"

namespace ui {

struct DecodedImage {
    uint32_t width { 0 };
    uint32_t height { 0 };
    std::vector<uint8_t> bgra; // rows of width × 4 bytes, top row first, alpha premultiplied
};

struct ImageLimits {
    uint32_t max_width { 8192 };
    uint32_t max_height { 8192 };
    uint64_t max_pixels { 32ull * 1024 * 1024 };
};

base::Result<DecodedImage> decode_image(std::span<const uint8_t> bytes, const ImageLimits& limits = {});

} // namespace ui
