#pragma once

// SVG icons from the app's assets, rasterised with librsvg into monochrome alpha masks: the
// icon's shape at a size and scale factor, which the renderer fills with a tint colour.
// Only our own assets are rasterised; SVG from outside input is never handed to librsvg.
// `rasterize_svg` may run on any thread; an `SvgIconCache` belongs to one thread.

#include <cstdint>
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

class SvgIconCache {
public:
    explicit SvgIconCache(const AssetSource& assets) : m_assets(assets) {}

    // The mask of the icon at `path`; it stays valid as long as the cache. Failures are kept
    // too, so a missing icon costs one read, not one per frame.
    base::Result<const AlphaMask*> icon(std::string_view path, Size<Pixels> size, float scale);

private:
    using Key = std::tuple<std::string, float, float, float>;

    const AssetSource& m_assets;
    std::map<Key, base::Result<std::unique_ptr<AlphaMask>>, std::less<>> m_icons;
};

} // namespace ui
