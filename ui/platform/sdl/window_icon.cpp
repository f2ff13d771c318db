#include "ui/platform/sdl/window_icon.h"

#include <algorithm>

#include "ui/assets/image.h"

namespace ui {

base::Result<IconPixels> decode_window_icon(std::span<const uint8_t> image_bytes) {
    ImageLimits limits { 1024, 1024, 1024 * 1024 };
    Image image = TRY(decode_image(image_bytes, limits));
    // BGRA bytes are ARGB8888 words on little-endian machines; SDL wants straight alpha.
    for (size_t i = 0; i + 3 < image.bgra.size(); i += 4) {
        uint8_t alpha = image.bgra[i + 3];
        if (alpha != 0 && alpha != 255) {
            for (size_t c = 0; c < 3; ++c) {
                image.bgra[i + c] = static_cast<uint8_t>(std::min(255, image.bgra[i + c] * 255 / alpha));
            }
        }
    }
    return IconPixels { static_cast<int>(image.width), static_cast<int>(image.height),
                        std::move(image.bgra) };
}

} // namespace ui
