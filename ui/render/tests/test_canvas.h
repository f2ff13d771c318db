#pragma once

// The small canvas the renderer's tests draw on, at scale 2, with a few plain colours.

#include "ui/geometry/color.h"
#include "ui/geometry/geometry.h"

namespace render_test {

using ui::Bounds;
using ui::Hsla;
using ui::Pixels;
using ui::px;

constexpr float scale = 2;
constexpr ui::Size<Pixels> canvas { px(120), px(80) };

inline Bounds<Pixels> rect(float x, float y, float w, float h) {
    return { { px(x), px(y) }, { px(w), px(h) } };
}

inline const Hsla white = ui::white();
inline const Hsla red = ui::rgb(0xe03030);
inline const Hsla blue = ui::rgb(0x3050e0);
inline const Hsla dark = ui::rgb(0x202020);

} // namespace render_test
