/*
 * Decodes PNG bytes into tightly packed, straight-alpha pixels for a window icon. The signature is
 * checked first, then Cairo pulls the data through read_chunk; the size is checked and a large
 * picture shrunk before the rows are copied and converted. Each exit destroys the surface it
 * holds.
 */
#include "ui/platform/sdl/window_icon.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

// Cairo's read position in the borrowed bytes; offset never passes the end, so the subtraction in
// read_chunk cannot wrap.
struct Reader {
    std::span<const uint8_t> bytes;
    size_t offset { 0 };
};

cairo_status_t read_chunk(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    // Cairo needs the full length, so a truncated file is an error, not a short read.
    if (reader->bytes.size() - reader->offset < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// Window managers show icons at 256 px at most; a larger picture only costs memory, here and
// in every window's icon property.
cairo_surface_t* scaled_down(cairo_surface_t* surface, int width, int height) {
    double scale = double(max_window_icon_side) / std::max(width, height);
    // Rounds to nearest but keeps at least 1: with a limit of 256, a 1000x1 picture would
    // otherwise get height 0.
    int scaled_width = std::max(1, int(width * scale + 0.5));
    int scaled_height = std::max(1, int(height * scale + 0.5));
    cairo_surface_t* scaled = cairo_image_surface_create(cairo_image_surface_get_format(surface), scaled_width,
                                                         scaled_height);
    cairo_t* cr = cairo_create(scaled);
    // Uses the rounded sizes, so the picture fills the target exactly.
    cairo_scale(cr, double(scaled_width) / width, double(scaled_height) / height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Takes over the passed surface; the caller owns only the returned one.
    cairo_surface_destroy(surface);
    cairo_surface_flush(scaled);
    return scaled;
}

} // namespace

// Decoded with Cairo's PNG reader rather than ui/assets' decoder: that decoder's `ui::Image`
// shares its name with the scene's, and one program cannot hold both definitions.
base::Result<IconPixels> decode_window_icon(std::span<const uint8_t> image_bytes) {
    constexpr uint8_t png_signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (image_bytes.size() < sizeof png_signature ||
        std::memcmp(image_bytes.data(), png_signature, sizeof png_signature) != 0) {
        return base::fail("window icon: not a PNG");
    }
    Reader reader { image_bytes };
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_chunk, &reader);
    // Cairo reports failure through the surface's status, not a null pointer, and an error surface
    // may be destroyed as usual.
    if (cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return base::fail("window icon: {}", cairo_status_to_string(status));
    }
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024) {
        cairo_surface_destroy(surface);
        return base::fail("window icon: {}x{} is not an icon size", width, height);
    }
    if (std::max(width, height) > max_window_icon_side) {
        surface = scaled_down(surface, width, height);
        width = cairo_image_surface_get_width(surface);
        height = cairo_image_surface_get_height(surface);
    }
    int stride = cairo_image_surface_get_stride(surface);
    // scaled_down keeps the format, so this also holds for a shrunk picture.
    bool has_alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    IconPixels icon { width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4) };
    const uint8_t* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + size_t(y) * size_t(stride);
        uint8_t* out = icon.argb.data() + size_t(y) * size_t(width) * 4;
        // Drops the padding that stride may add; both formats use four bytes per pixel.
        std::memcpy(out, row, size_t(width) * 4);
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = out + x * 4;
            // Native ARGB32 words; byte 3 is alpha on little-endian machines.
            if (!has_alpha) {
                // Without alpha the fourth byte is unused and undefined, so it is made opaque.
                pixel[3] = 255;
            } else if (pixel[3] != 0 && pixel[3] != 255) {
                // SDL wants straight alpha; Cairo keeps it premultiplied.
                for (int c = 0; c < 3; ++c) {
                    // With alpha 128, a stored 64 becomes 64 * 255 / 128 = 127. The cap stops a
                    // value above its alpha from wrapping; alpha 0 is skipped above, which avoids
                    // dividing by zero.
                    pixel[c] = static_cast<uint8_t>(std::min(255, pixel[c] * 255 / pixel[3]));
                }
            }
        }
    }
    cairo_surface_destroy(surface);
    return icon;
}

} // namespace ui
