#pragma once

// Private to the img element: the asset decoder reached without its header.

#include <cstdint>
#include <span>
#include <vector>

namespace ui {

struct DecodedPicture {
    int width { 0 };
    int height { 0 };
    std::vector<uint8_t> bgra_premultiplied;
};

bool decode_picture(std::span<const uint8_t> bytes, DecodedPicture& out);

} // namespace ui
