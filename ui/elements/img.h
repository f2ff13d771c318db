#pragma once

// `img(source)`: a raster picture (PNG, JPEG, GIF, BMP) from encoded bytes or an asset path,
// or pixels decoded by the caller; decoded once per source and drawn scaled into the element's box. Without a
// size in its style the element takes the picture's own size in logical pixels. Pictures that fail to decode
// (or exceed the decoder's limits) draw nothing.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ui/elements/element_context.h"
#include "ui/elements/style_refinement.h"

namespace ui {

// Pixels decoded already, and the size in logical pixels they stand for (a picture drawn at a
// higher resolution than its size, for sharp display on dense screens).
struct ImagePixels {
    std::shared_ptr<const ImageData> data;
    Size<Pixels> size;
};

struct ImageSource {
    // Encoded bytes, shared so that rebuilding the element each frame copies nothing; an asset
    // path; or decoded pixels.
    std::variant<std::shared_ptr<const std::vector<uint8_t>>, std::string, ImagePixels> source;

    static ImageSource from_bytes(std::vector<uint8_t> bytes) {
        return { std::make_shared<const std::vector<uint8_t>>(std::move(bytes)) };
    }
    static ImageSource from_asset(std::string path) { return { std::move(path) }; }
    static ImageSource from_decoded(std::shared_ptr<const ImageData> data, Size<Pixels> size) {
        return { ImagePixels { std::move(data), size } };
    }
};

class Img final : public Element, public Styled<Img> {
public:
    explicit Img(ImageSource source) : m_source(std::move(source)) {}

    StyleRefinement& style_refinement() { return m_refinement; }

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds<Pixels>, ElementContext&) override {}
    void paint(Bounds<Pixels> bounds, ElementContext& cx) override;

private:
    StyleRefinement m_refinement;
    Style m_style;
    ImageSource m_source;
    std::shared_ptr<const ImageData> m_data;
};

inline Img img(ImageSource source) {
    return Img(std::move(source));
}

// Decodes encoded picture bytes into straight-alpha RGBA for the scene; null when they are
// not a picture we can read.
std::shared_ptr<const ImageData> decode_scene_image(std::span<const uint8_t> bytes);

} // namespace ui
