#include "ui/assets/svg_icon.h"

#include <cmath>

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace ui {

namespace {

// Icons are small; anything past this is a caller's mistake, not a picture to allocate.
constexpr uint32_t max_icon_side_px = 4096;

} // namespace

base::Result<AlphaMask> rasterize_svg(std::span<const uint8_t> svg, Size<Pixels> size, float scale) {
    float device_width = std::ceil(size.width.value * scale);
    float device_height = std::ceil(size.height.value * scale);
    if (!(device_width >= 1 && device_height >= 1)) {
        return AlphaMask {};
    }
    if (device_width > max_icon_side_px || device_height > max_icon_side_px) {
        return base::fail("An icon of {}×{} pixels is too large.", device_width, device_height);
    }
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(svg.data(), svg.size(), &error);
    if (!handle) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        return base::fail("The icon could not be read: {}", reason);
    }
    AlphaMask mask { static_cast<uint32_t>(device_width), static_cast<uint32_t>(device_height), {} };
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(mask.width),
                                                          static_cast<int>(mask.height));
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport { 0, 0, device_width, device_height };
    bool rendered = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!rendered) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        cairo_surface_destroy(surface);
        return base::fail("The icon could not be drawn: {}", reason);
    }
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    mask.alpha.resize(size_t(mask.width) * mask.height);
    for (uint32_t y = 0; y < mask.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (uint32_t x = 0; x < mask.width; ++x) {
            mask.alpha[size_t(y) * mask.width + x] = static_cast<uint8_t>(row[x] >> 24);
        }
    }
    cairo_surface_destroy(surface);
    return mask;
}

base::Result<const AlphaMask*> SvgIconCache::icon(std::string_view path, Size<Pixels> size, float scale) {
    Key key { std::string(path), size.width.value, size.height.value, scale };
    auto it = m_icons.find(key);
    if (it == m_icons.end()) {
        auto rasterized = [&]() -> base::Result<std::unique_ptr<AlphaMask>> {
            auto bytes = TRY(m_assets.load(path));
            auto mask = TRY(base::with_context(rasterize_svg(bytes, size, scale),
                                               fmt::format("The icon \"{}\" could not be shown.", path)));
            return std::make_unique<AlphaMask>(std::move(mask));
        }();
        it = m_icons.emplace(std::move(key), std::move(rasterized)).first;
    }
    if (!it->second) {
        return std::unexpected(it->second.error());
    }
    return it->second->get();
}

} // namespace ui
