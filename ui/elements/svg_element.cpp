/*
 * Draws a monochrome icon by turning its path, box size and window scale into an alpha mask,
 * wrapping the mask as an image and painting it in the current text colour. One app-wide global
 * holds the asset source, the icon cache and the finished images, so set_asset_source has to run
 * before paint can draw anything. Layout resolves the style that paint reads later.
 */
#include "ui/elements/svg_element.h"

#include <map>
#include <tuple>

#include "ui/assets/svg_icon.h"

namespace ui {

namespace {

struct AssetsGlobal {
    std::shared_ptr<AssetSource> source;
    std::shared_ptr<SvgIconCache> icons;
    // Icon masks as scene images, shared by every frame that draws them.
    std::shared_ptr<std::map<std::tuple<std::string, float, float, float>, std::shared_ptr<const ImageData>>>
        images;
};

} // namespace

void set_asset_source(App& app, std::shared_ptr<AssetSource> source) {
    AssetsGlobal global;
    // The cache takes *source before the move below empties the pointer; in the other order this
    // would dereference null.
    global.icons = std::make_shared<SvgIconCache>(*source);
    global.source = std::move(source);
    global.images = std::make_shared<
        std::map<std::tuple<std::string, float, float, float>, std::shared_ptr<const ImageData>>>();
    app.set_global(std::move(global));
}

std::shared_ptr<AssetSource> asset_source(App& app) {
    AssetsGlobal* global = app.try_global<AssetsGlobal>();
    return global ? global->source : nullptr;
}

LayoutId Svg::request_layout(ElementContext& cx) {
    m_style = m_refinement.resolve();
    return cx.request_layout(m_style.layout);
}

void Svg::paint(Bounds<Pixels> bounds, ElementContext& cx) {
    AssetsGlobal* global = cx.app().try_global<AssetsGlobal>();
    if (!global || m_path.empty() || bounds.is_empty() || !cx.is_visible(bounds)) {
        return;
    }
    float scale = cx.scale_factor();
    auto key = std::tuple { m_path, bounds.size.width.value, bounds.size.height.value, scale };
    auto found = global->images->find(key);
    if (found == global->images->end()) {
        std::shared_ptr<const ImageData> data;
        if (auto mask = global->icons->icon(m_path, bounds.size, scale)) {
            auto image = std::make_shared<ImageData>();
            image->format = ImageData::Format::A8;
            image->width = int((*mask)->width);
            image->height = int((*mask)->height);
            // A8 has one byte per pixel and the rows are packed, so the stride equals the width.
            image->stride = image->width;
            image->pixels = (*mask)->alpha;
            data = std::move(image);
        }
        // A failed lookup is stored as a null image, so a missing icon is tried once per key and
        // later paints stop at the check below.
        found = global->images->emplace(key, std::move(data)).first;
    }
    if (!found->second) {
        return;
    }
    TextStyle text = cx.text_style();
    // The element's own text settings go over the inherited ones, so a colour set on the icon
    // wins.
    m_style.apply_text(text);
    cx.paint_layer(m_style.opacity, [&] { cx.paint_image(Image { bounds, {}, found->second, text.color }); });
}

} // namespace ui
