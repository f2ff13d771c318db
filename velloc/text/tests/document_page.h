#pragma once

// What the rich-text render tests share: a document drawn on a white page with 14 px text, and
// the logical bounds of the pixels a frame painted in some colour.

#include <algorithm>
#include <optional>

#include "ui/elements/div.h"
#include "ui/render/pixel_buffer.h"
#include "velloc/text/parsed_document.h"

namespace velloc::test {

inline ui::AnyElement document_page(const ParsedDocument& document, const NodeContext& context,
                                    ui::Window& window, ui::App& app) {
    return ui::into_any_element(ui::div()
                                    .size_full()
                                    .bg(ui::white())
                                    .text_color(ui::black())
                                    .text_size(ui::px(14))
                                    .line_height(ui::px(20))
                                    .p(ui::px(10))
                                    .flex()
                                    .flex_col()
                                    .child(document.render_root(context, window, app)));
}

// The logical bounds of the pixels matching `is` in a frame `logical_width` wide, or none.
template<typename F>
std::optional<ui::Bounds<float>> painted_area(const ui::PixelBuffer& frame, float logical_width, F is) {
    float scale = float(frame.width()) / logical_width;
    int x0 = frame.width(), y0 = frame.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (is(frame.color(x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        return std::nullopt;
    }
    return ui::Bounds<float> { { x0 / scale, y0 / scale }, { (x1 + 1 - x0) / scale, (y1 + 1 - y0) / scale } };
}

} // namespace velloc::test
