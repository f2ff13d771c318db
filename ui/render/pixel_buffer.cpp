/*
 * Owns premultiplied ARGB32 pixels in memory and moves them to and from PNG files through
 * temporary Cairo surfaces. Rows follow Cairo's stride, which lets `write_png` wrap the memory
 * directly, while `read_png` copies into a new buffer. Coordinates given to the pixel readers must
 * lie inside the buffer, as they go straight into the offset.
 */
#include "ui/render/pixel_buffer.h"

#include <cstring>

#include <cairo.h>

namespace ui {

// `m_stride` is declared before `m_pixels`, so it is already set when it sizes them. Zeroed pixels
// are transparent.
PixelBuffer::PixelBuffer(int width, int height)
    : m_width(width), m_height(height), m_stride(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)),
      m_pixels(size_t(m_stride) * size_t(height), 0) {}

uint32_t PixelBuffer::pixel(int x, int y) const {
    uint32_t value;
    std::memcpy(&value, m_pixels.data() + size_t(y) * size_t(m_stride) + size_t(x) * 4, 4);
    return value;
}

Rgba PixelBuffer::color(int x, int y) const {
    uint32_t p = pixel(x, y);
    float a = float(p >> 24) / 255.0f;
    if (a == 0)
        return { 0, 0, 0, 0 };
    // Dividing by alpha undoes the premultiplication: 0x80400000 has red 64 and alpha 128, so red
    // comes back as 0.5.
    return { float((p >> 16) & 0xff) / 255.0f / a, float((p >> 8) & 0xff) / 255.0f / a,
             float(p & 0xff) / 255.0f / a, a };
}

base::Result<PixelBuffer> PixelBuffer::read_png(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo reports failure through a surface in an error state, not a null pointer, so it is
        // released here too.
        cairo_surface_destroy(surface);
        return base::fail("Could not read the image “{}”.", path);
    }
    cairo_surface_t* argb = surface;
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        // RGB24 and other PNG flavours are drawn onto an ARGB32 surface.
        argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                          cairo_image_surface_get_height(surface));
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_flush(argb);
    PixelBuffer buffer(cairo_image_surface_get_width(argb), cairo_image_surface_get_height(argb));
    const uint8_t* source = cairo_image_surface_get_data(argb);
    int source_stride = cairo_image_surface_get_stride(argb);
    // Copied row by row because the two strides need not agree.
    for (int y = 0; y < buffer.m_height; ++y)
        std::memcpy(buffer.m_pixels.data() + size_t(y) * size_t(buffer.m_stride),
                    source + size_t(y) * size_t(source_stride), size_t(buffer.m_width) * 4);
    cairo_surface_destroy(argb);
    return buffer;
}

base::Result<void> PixelBuffer::write_png(const std::string& path) const {
    // Cairo asks for a mutable pointer, but writing a PNG only reads the pixels. The surface
    // borrows them and is gone before this returns.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(m_pixels.data()), CAIRO_FORMAT_ARGB32, m_width, m_height, m_stride);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return base::fail("Could not write the image “{}”.", path);
    return {};
}

} // namespace ui
