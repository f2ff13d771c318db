#pragma once

// `svg().path("icons/check.svg").size(px(16)).text_color(c)`: a monochrome icon from the app's
// assets, fitted into the element's box and painted in the text colour. The assets come from
// the source installed with `set_asset_source`; a missing icon paints nothing.

#include <memory>
#include <string>

#include "ui/assets/asset_source.h"
#include "ui/elements/element_context.h"
#include "ui/elements/style_refinement.h"

namespace ui {

void set_asset_source(App& app, std::shared_ptr<AssetSource> source);
std::shared_ptr<AssetSource> asset_source(App& app);

class Svg final : public Element, public Styled<Svg> {
public:
    StyleRefinement& style_refinement() { return m_refinement; }
    Svg&& path(std::string path) && {
        m_path = std::move(path);
        return std::move(*this);
    }

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds<Pixels>, ElementContext&) override {}
    void paint(Bounds<Pixels> bounds, ElementContext& cx) override;

private:
    StyleRefinement m_refinement;
    Style m_style;
    std::string m_path;
};

inline Svg svg() {
    return Svg();
}

} // namespace ui
