/*
 * Turns encoded image bytes into tightly packed, premultiplied BGRA. The signature picks one
 * gdk-pixbuf loader, a callback can stop that loader once the dimensions are known, and the
 * finished picture is checked against the limits again before its pixels are converted. The
 * callback reports through a struct on the decoding function's stack, so writing and closing must
 * both happen while that function runs.
 */
#include "ui/assets/image.h"

#include <cstring>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace ui {

namespace {

// Null when no signature matches. The length is compared first, so input shorter than a signature
// is never read past its end.
const char* format_of(std::span<const uint8_t> bytes) {
    auto starts_with = [&](std::string_view signature) {
        return bytes.size() >= signature.size() &&
               std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
    };
    if (starts_with("\x89PNG\r\n\x1a\n")) {
        return "png";
    }
    if (starts_with("\xff\xd8\xff")) {
        return "jpeg";
    }
    if (starts_with("GIF87a") || starts_with("GIF89a")) {
        return "gif";
    }
    if (starts_with("BM")) {
        return "bmp";
    }
    return nullptr;
}

struct SizeCheck {
    const ImageLimits* limits { nullptr };
    int width { 0 };
    int height { 0 };
    bool too_large { false };
};

bool fits(const ImageLimits& limits, int width, int height) {
    // Signs are tested before the casts, which would turn a negative size into a huge one. The
    // product needs its own limit: by default 8192×8192 passes both side limits but has twice the
    // pixels allowed.
    return width > 0 && height > 0 && uint32_t(width) <= limits.max_width &&
           uint32_t(height) <= limits.max_height && uint64_t(width) * uint64_t(height) <= limits.max_pixels;
}

// Runs when the decoder knows the dimensions and before it allocates pixels; asking for a
// zero size makes every loader stop there with an error.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer user_data) {
    auto* check = static_cast<SizeCheck*>(user_data);
    check->width = width;
    check->height = height;
    if (!fits(*check->limits, width, height)) {
        check->too_large = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

uint8_t premultiply(uint8_t channel, uint8_t alpha) {
    // Adding 127 rounds to the nearest value: channel 101 at alpha 128 is 50.7 and gives 51.
    return static_cast<uint8_t>((channel * alpha + 127) / 255);
}

} // namespace

base::Result<DecodedImage> decode_image(std::span<const uint8_t> bytes, const ImageLimits& limits) {
    const char* format = format_of(bytes);
    if (!format) {
        return base::fail("The image format is not supported.");
    }
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format, &error);
    if (!loader) {
        g_clear_error(&error);
        return base::fail("The image format is not supported.");
    }
    SizeCheck check { &limits };
    g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
    bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
    // GLib wants a null error on entry, so this one is released before the close uses the same
    // variable.
    g_clear_error(&error);
    bool closed = gdk_pixbuf_loader_close(loader, &error);
    std::string reason = error ? error->message : "";
    g_clear_error(&error);
    // Tested before the decode result, because the forced stop would otherwise be reported as a
    // general decoding failure.
    if (check.too_large) {
        g_object_unref(loader);
        return base::fail("The image is too large ({}×{} pixels).", check.width, check.height);
    }
    GdkPixbuf* decoded = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (!decoded) {
        g_object_unref(loader);
        return base::fail("The image could not be decoded{}{}", reason.empty() ? "." : ": ", reason);
    }
    // Photos carry their rotation in EXIF; show them upright.
    GdkPixbuf* pixbuf = gdk_pixbuf_apply_embedded_orientation(decoded);
    // The loader owns `decoded`, while `pixbuf` is a reference of our own, so the loader can go
    // now.
    g_object_unref(loader);
    if (!pixbuf) {
        return base::fail("The image could not be decoded.");
    }

    // Read after the rotation, which can swap the sides: 4000×3000 may now be 3000×4000.
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool has_alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (!fits(limits, width, height) || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) {
        g_object_unref(pixbuf);
        return base::fail("The image could not be decoded.");
    }
    int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const uint8_t* pixels = gdk_pixbuf_read_pixels(pixbuf);
    DecodedImage image { uint32_t(width), uint32_t(height), {} };
    image.bgra.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // Source rows can be padded, so each one is found by its stride; target rows have no gaps.
        const uint8_t* source = pixels + size_t(y) * rowstride;
        uint8_t* target = image.bgra.data() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x, source += channels, target += 4) {
            uint8_t alpha = has_alpha ? source[3] : 255;
            target[0] = premultiply(source[2], alpha);
            target[1] = premultiply(source[1], alpha);
            target[2] = premultiply(source[0], alpha);
            target[3] = alpha;
        }
    }
    g_object_unref(pixbuf);
    return image;
}

} // namespace ui
