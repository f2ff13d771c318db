#pragma once

// The surface the kit's floating cards share (menus, popovers, the search bar): the popover
// fill and text inside a thin border, 13 px text, and a soft shadow below.

#include <utility>

#include "kit/theme.h"
#include "ui/elements/div.h"

namespace kit {

struct CardShadow {
    float alpha;
    float offset_y;
    float blur;
};

inline ui::Div popover_card(ui::Div div, const Theme& theme, CardShadow shadow) {
    return std::move(div)
        .border_1()
        .border_color(theme.colors.border)
        .bg(theme.colors.popover)
        .text_color(theme.colors.popover_foreground)
        .text_size(ui::px(13))
        .shadow({ ui::BoxShadow { ui::hsla(0, 0, 0, shadow.alpha),
                                  { ui::px(0), ui::px(shadow.offset_y) },
                                  ui::px(shadow.blur),
                                  ui::px(0) } });
}

} // namespace kit
