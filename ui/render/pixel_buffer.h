#pragma once

// Pixels the renderer draws into: 32-bit premultiplied ARGB in native byte order (Cairo's ARGB32,
// SDL's ARGB8888), rows `stride` bytes apart. `PixelView` borrows memory owned elsewhere (a window
// surface); `PixelBuffer` owns it (offscreen rendering, tests, PNG files).

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "ui/geometry/color.h"

namespace ui {

struct PixelView {
    uint8_t* data { nullptr };
    int width { 0 };
    int height { 0 };
    int stride { 0 };
};

class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(int width, int height);

    static base::Result<PixelBuffer> read_png(const std::string& path);
    base::Result<void> write_png(const std::string& path) const;

    PixelView view() { return { m_pixels.data(), m_width, m_height, m_stride }; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    const uint8_t* data() const { return m_pixels.data(); }
    // The premultiplied pixel at (x, y) as 0xAARRGGBB.
    uint32_t pixel(int x, int y) const;
    // Straight-alpha colour of the pixel at (x, y).
    Rgba color(int x, int y) const;
    // Same size and the same pixels.
    bool operator==(const PixelBuffer&) const = default;

private:
    int m_width { 0 };
    int m_height { 0 };
    int m_stride { 0 };
    std::vector<uint8_t> m_pixels;
};

} // namespace ui
