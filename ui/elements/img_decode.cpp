/*
 * Passes encoded bytes to the asset decoder and moves the result into the caller's picture, which
 * stays unchanged on failure.
 */
#include "ui/assets/image.h"

#include "ui/elements/img_decode.h"

namespace ui {

bool decode_picture(std::span<const uint8_t> bytes, DecodedPicture& out) {
    auto decoded = decode_image(bytes);
    if (!decoded) {
        return false;
    }
    out.width = int(decoded->width);
    out.height = int(decoded->height);
    out.bgra_premultiplied = std::move(decoded->bgra);
    return true;
}

} // namespace ui
