#include "velloc/text/render/data_image_decode.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>
#include "ui/assets/librsvg.h"
#include "ui/elements/img.h"

namespace velloc {

namespace {

// A document's picture is shown in a column of text: nothing needs more than this, and a
// malicious size must not become a huge allocation.
constexpr double max_side_px = 2048;
constexpr double max_device_side_px = 4096;
// SVG without a size of its own or a view box gets the size a browser gives it.
constexpr double default_width_px = 300;
constexpr double default_height_px = 150;
// Larger documents are refused before parsing.
constexpr size_t max_svg_bytes = size_t(8) << 20;

struct HandleDeleter {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};

} // namespace

std::shared_ptr<const DecodedDataImage> rasterize_svg_image(std::span<const uint8_t> svg, float scale) {
    if (svg.empty() || svg.size() > max_svg_bytes || !(scale > 0 && scale <= 8)) {
        return nullptr;
    }
    // No base file is given, so librsvg resolves no reference outside the document: nothing
    // named in outside input is loaded from disk or the network.
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleDeleter> handle(
        ui::librsvg().handle_new_from_data(svg.data(), svg.size(), &error));
    g_clear_error(&error);
    if (!handle) {
        return nullptr;
    }
    double width = 0;
    double height = 0;
    if (!ui::librsvg().handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
        gboolean has_width = false;
        gboolean has_height = false;
        gboolean has_view_box = false;
        RsvgLength unused_width;
        RsvgLength unused_height;
        RsvgRectangle view_box {};
        ui::librsvg().handle_get_intrinsic_dimensions(handle.get(), &has_width, &unused_width, &has_height,
                                             &unused_height, &has_view_box, &view_box);
        if (has_view_box && view_box.width > 0 && view_box.height > 0) {
            width = view_box.width;
            height = view_box.height;
        } else {
            width = default_width_px;
            height = default_height_px;
        }
    }
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) {
        return nullptr;
    }
    double fit = std::min({ 1.0, max_side_px / width, max_side_px / height });
    width = std::max(width * fit, 1.0);
    height = std::max(height * fit, 1.0);
    double device_fit =
        std::min({ 1.0, max_device_side_px / (width * scale), max_device_side_px / (height * scale) });
    int device_width = std::max(int(std::ceil(width * scale * device_fit)), 1);
    int device_height = std::max(int(std::ceil(height * scale * device_fit)), 1);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, device_width, device_height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport { 0, 0, double(device_width), double(device_height) };
    bool rendered = ui::librsvg().handle_render_document(handle.get(), cr, &viewport, &error);
    g_clear_error(&error);
    cairo_destroy(cr);
    if (!rendered) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    auto pixels = std::make_shared<ui::ImageData>();
    pixels->format = ui::ImageData::Format::Rgba8;
    pixels->width = device_width;
    pixels->height = device_height;
    pixels->stride = device_width * 4;
    pixels->pixels.resize(size_t(pixels->stride) * size_t(device_height));
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < device_height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint8_t* out = pixels->pixels.data() + size_t(y) * size_t(pixels->stride);
        for (int x = 0; x < device_width; ++x, out += 4) {
            // Cairo keeps premultiplied ARGB in native words; the scene takes straight RGBA.
            uint32_t argb = row[x];
            uint8_t a = uint8_t(argb >> 24);
            auto straight = [a](uint32_t c) {
                return a == 0 ? uint8_t(0) : uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            out[0] = straight((argb >> 16) & 0xff);
            out[1] = straight((argb >> 8) & 0xff);
            out[2] = straight(argb & 0xff);
            out[3] = a;
        }
    }
    cairo_surface_destroy(surface);
    return std::make_shared<const DecodedDataImage>(
        DecodedDataImage { std::move(pixels), { ui::px(float(width)), ui::px(float(height)) }, scale });
}

std::shared_ptr<const DecodedDataImage> decode_data_image(const DataImage& image, float scale) {
    std::shared_ptr<const DecodedDataImage> decoded = image.decoded.get();
    bool is_svg = image.format == ImageFormat::Svg;
    if (decoded && (!is_svg || decoded->scale == scale)) {
        return decoded->pixels ? decoded : nullptr;
    }
    if (is_svg) {
        decoded = rasterize_svg_image(image.bytes, scale);
    } else if (auto pixels = ui::decode_scene_image(image.bytes)) {
        ui::Size<ui::Pixels> size { ui::px(float(pixels->width)), ui::px(float(pixels->height)) };
        decoded = std::make_shared<const DecodedDataImage>(DecodedDataImage { std::move(pixels), size, 1 });
    }
    // A failure is kept too, so a broken image costs one attempt, not one per frame.
    image.decoded.set(decoded ? decoded
                              : std::make_shared<const DecodedDataImage>(DecodedDataImage { {}, {}, scale }));
    return decoded;
}

} // namespace velloc
