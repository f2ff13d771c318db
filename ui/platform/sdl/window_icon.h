#pragma once

// Window icons decoded from PNG files into the straight-alpha ARGB8888 pixels SDL
// wants.

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"

namespace ui {

struct IconPixels {
    int width { 0 };
    int height { 0 };
    // ARGB8888 words in native order, straight alpha, rows width × 4 bytes apart.
    std::vector<uint8_t> argb;
};

// The largest side a decoded icon keeps; larger pictures are scaled down to it.
inline constexpr int max_window_icon_side = 256;

// Refuses pictures larger than an icon needs (1024 × 1024).
base::Result<IconPixels> decode_window_icon(std::span<const uint8_t> image_bytes);

} // namespace ui
