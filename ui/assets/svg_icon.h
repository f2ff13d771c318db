#pragma once

// SVG icons from the app's assets, rasterised with librsvg into monochrome alpha masks: the
// icon's shape at a size and scale factor, which the renderer fills with a tint colour.
// Only our own assets are rasterised; SVG from outside input is never handed to librsvg.
// `rasterize_svg` may run on any thread; an `SvgIconCache` belongs to one thread.
//
// Masks can also be kept on disk, one file per icon content and device size: a start that
// finds all its icons there never loads librsvg.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "ui/assets/asset_source.h"
#include "ui/geometry/geometry.h"

namespace ui {

// Coverage per device pixel, row-major, 0 (transparent) to 255 (opaque).
struct AlphaMask {
    uint32_t width { 0 };
    uint32_t height { 0 };
    std::vector<uint8_t> alpha;

    uint8_t at(uint32_t x, uint32_t y) const { return alpha[size_t(y) * width + x]; }
};

// The document fitted into a box of `size` logical pixels (aspect kept, centred), at
// `scale` device pixels per logical pixel.
base::Result<AlphaMask> rasterize_svg(std::span<const uint8_t> svg, Size<Pixels> size, float scale);

// Where caches made from now on keep their masks; empty (the default) keeps none. The app
// sets it once at start, before its first icon.
void set_icon_mask_folder(std::filesystem::path folder);
std::filesystem::path icon_mask_folder();

class SvgIconCache {
public:
    explicit SvgIconCache(const AssetSource& assets, std::filesystem::path mask_folder = icon_mask_folder())
        : m_assets(assets), m_mask_folder(std::move(mask_folder)) {}

    // The mask of the icon at `path`; it stays valid as long as the cache. Failures are kept
    // too, so a missing icon costs one read, not one per frame.
    base::Result<const AlphaMask*> icon(std::string_view path, Size<Pixels> size, float scale);

private:
    using Key = std::tuple<std::string, float, float, float>;

    const AssetSource& m_assets;
    std::filesystem::path m_mask_folder;
    std::map<Key, base::Result<std::unique_ptr<AlphaMask>>, std::less<>> m_icons;
};

} // namespace ui
