/*
 * Turns image data into Cairo surfaces and lends them out, keyed by the image's address. A request
 * reuses the entry that belongs to the same live image; otherwise it checks the sizes, converts
 * the pixels and stores the result. The cache owns its surfaces, so a returned pointer is borrowed
 * and ends with the `end_frame` call that drops its entry, or with the cache.
 */
#include "ui/render/image_cache.h"

#include <cstring>

namespace ui {

namespace {

bool is_well_formed(const ImageData& data) {
    const size_t bytes_per_pixel = data.format == ImageData::Format::A8 ? 1 : 4;
    // The last row needs its pixels but no padding: 3 × 2 four-byte pixels at stride 16 take 16 +
    // 12 = 28 bytes.
    return data.width > 0 && data.height > 0 && data.stride >= data.width * int(bytes_per_pixel) &&
           data.pixels.size() >=
               size_t(data.stride) * size_t(data.height - 1) + size_t(data.width) * bytes_per_pixel;
}

// Premultiplied ARGB32 for colour, A8 for masks.
cairo_surface_t* convert(const ImageData& data) {
    const bool mask = data.format == ImageData::Format::A8;
    cairo_surface_t* surface =
        cairo_image_surface_create(mask ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, data.width, data.height);
    cairo_surface_flush(surface);
    uint8_t* out = cairo_image_surface_get_data(surface);
    const int out_stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < data.height; ++y) {
        const uint8_t* row = data.pixels.data() + size_t(y) * size_t(data.stride);
        uint8_t* target = out + size_t(y) * size_t(out_stride);
        if (mask) {
            std::memcpy(target, row, size_t(data.width));
            continue;
        }
        for (int x = 0; x < data.width; ++x) {
            const uint8_t* p = row + x * 4;
            uint32_t a = p[3];
            // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
            auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            uint32_t value =
                (a << 24) | (premultiply(p[0]) << 16) | (premultiply(p[1]) << 8) | premultiply(p[2]);
            std::memcpy(target + x * 4, &value, 4);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace

ImageCache::~ImageCache() {
    for (auto& [key, entry] : m_entries)
        cairo_surface_destroy(entry.surface);
}

cairo_surface_t* ImageCache::surface(const std::shared_ptr<const ImageData>& data) {
    auto it = m_entries.find(data.get());
    // An expired entry at the same address belongs to image data that has since been freed.
    if (it != m_entries.end() && it->second.data.lock() == data) {
        it->second.used = true;
        return it->second.surface;
    }
    if (it != m_entries.end()) {
        cairo_surface_destroy(it->second.surface);
        m_entries.erase(it);
    }
    if (!is_well_formed(*data))
        return nullptr;
    cairo_surface_t* surface = convert(*data);
    // The entry holds the image weakly, so a cached surface doesn't keep its image alive.
    m_entries.emplace(data.get(), Entry { data, surface, true });
    return surface;
}

void ImageCache::end_frame() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->second.used || it->second.data.expired()) {
            cairo_surface_destroy(it->second.surface);
            it = m_entries.erase(it);
        } else {
            // Cleared here and set again by `surface`, so an entry goes after one whole frame
            // without a request.
            it->second.used = false;
            ++it;
        }
    }
}

} // namespace ui
