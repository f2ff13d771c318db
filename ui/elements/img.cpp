/*
 * Turns an image source into pixels, sizes the element from them and paints them scaled into its
 * box. request_layout() fetches the picture through an app-wide cache, decoding it at first sight,
 * and keeps it for paint(). Pixels decoded by the caller bypass the cache. Decoding also converts
 * premultiplied BGRA into the straight-alpha RGBA the scene data uses.
 */
#include "ui/elements/img.h"

#include <map>

#include "ui/elements/img_decode.h"
#include "ui/elements/svg_element.h"

namespace ui {

namespace {

// Decoded pictures by source, shared by every frame that draws them.
struct ImageCacheGlobal {
    // Keyed by the buffer's address, not its contents: equal bytes in two buffers are decoded
    // twice.
    std::shared_ptr<std::map<const void*, std::shared_ptr<const ImageData>>> by_bytes =
        std::make_shared<std::map<const void*, std::shared_ptr<const ImageData>>>();
    std::shared_ptr<std::map<std::string, std::shared_ptr<const ImageData>>> by_path =
        std::make_shared<std::map<std::string, std::shared_ptr<const ImageData>>>();
    // Keeps the byte buffers alive while their key is in use.
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> sources;
};

std::shared_ptr<const ImageData> load(App& app, const ImageSource& source) {
    if (auto* decoded = std::get_if<ImagePixels>(&source.source)) {
        return decoded->data;
    }
    ImageCacheGlobal& cache = app.default_global<ImageCacheGlobal>();
    if (auto* bytes = std::get_if<std::shared_ptr<const std::vector<uint8_t>>>(&source.source)) {
        if (!*bytes) {
            return nullptr;
        }
        auto found = cache.by_bytes->find(bytes->get());
        if (found == cache.by_bytes->end()) {
            // If the buffer were freed, a new one could get the same address and be shown as the
            // old picture.
            cache.sources.push_back(*bytes);
            found = cache.by_bytes->emplace(bytes->get(), decode_scene_image(**bytes)).first;
        }
        return found->second;
    }
    const std::string& path = std::get<std::string>(source.source);
    auto found = cache.by_path->find(path);
    if (found == cache.by_path->end()) {
        std::shared_ptr<AssetSource> assets = asset_source(app);
        if (!assets) {
            // Nothing to remember until the app has its assets.
            return nullptr;
        }
        std::shared_ptr<const ImageData> data;
        if (auto bytes = assets->load(path)) {
            data = decode_scene_image(*bytes);
        }
        // A missing asset or failed decode is stored as null too, so it is not tried again every
        // frame.
        found = cache.by_path->emplace(path, std::move(data)).first;
    }
    return found->second;
}

} // namespace

std::shared_ptr<const ImageData> decode_scene_image(std::span<const uint8_t> bytes) {
    DecodedPicture picture;
    if (!decode_picture(bytes, picture)) {
        return nullptr;
    }
    auto data = std::make_shared<ImageData>();
    data->format = ImageData::Format::Rgba8;
    data->width = picture.width;
    data->height = picture.height;
    data->stride = picture.width * 4;
    // Widened before multiplying, since the product can exceed an int: a stride of 120,000 times
    // 30,000 rows is 3.6 billion.
    data->pixels.resize(size_t(data->stride) * size_t(picture.height));
    const uint8_t* in = picture.bgra_premultiplied.data();
    uint8_t* out = data->pixels.data();
    for (size_t i = 0; i < size_t(picture.width) * size_t(picture.height); ++i, in += 4, out += 4) {
        uint8_t a = in[3];
        // Divides the alpha back out, rounding to nearest: c = 64 with a = 128 gives (16320 + 64)
        // / 128 = 128. Zero alpha gives 0 instead of dividing by zero, and the cap covers a colour
        // above its alpha.
        auto straight = [a](uint8_t c) {
            return a == 0 ? uint8_t(0) : uint8_t(std::min(255, (c * 255 + a / 2) / a));
        };
        out[0] = straight(in[2]);
        out[1] = straight(in[1]);
        out[2] = straight(in[0]);
        out[3] = a;
    }
    return data;
}

LayoutId Img::request_layout(ElementContext& cx) {
    m_style = m_refinement.resolve();
    m_data = load(cx.app(), m_source);
    Size<Pixels> natural = m_data
                               ? Size<Pixels> { Pixels(float(m_data->width)), Pixels(float(m_data->height)) }
                               : Size<Pixels> {};
    // The caller's logical size replaces the pixel size, so 200 by 200 pixels can stand for a 100
    // by 100 picture.
    if (auto* decoded = std::get_if<ImagePixels>(&m_source.source)) {
        natural = decoded->size;
    }
    return cx.request_measured_layout(m_style.layout, [natural](Size<std::optional<Pixels>> known,
                                                                Size<AvailableSpace>) {
        // One known side scales the other to keep the aspect ratio.
        if (known.width && !known.height && natural.width.value > 0) {
            return Size<Pixels> { *known.width, natural.height * (*known.width / natural.width) };
        }
        if (known.height && !known.width && natural.height.value > 0) {
            return Size<Pixels> { natural.width * (*known.height / natural.height), *known.height };
        }
        // With both sides known the picture is stretched to them; with neither it takes its
        // natural size.
        return Size<Pixels> { known.width.value_or(natural.width), known.height.value_or(natural.height) };
    });
}

void Img::paint(Bounds<Pixels> bounds, ElementContext& cx) {
    if (!m_data || bounds.is_empty() || !cx.is_visible(bounds) || m_style.visibility == Visibility::Hidden) {
        return;
    }
    cx.paint_layer(m_style.opacity, [&] {
        cx.paint_image(Image { bounds, m_style.corner_radii, m_data, {} });
    });
}

} // namespace ui
