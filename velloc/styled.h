#pragma once

// Element helpers of the widget layer: the two flex containers, merging a caller's style
// refinement into an element, bounds reporting during prepaint and the double-click
// listener. They sit on the framework's builder API only.

#include <functional>
#include <utility>

#include "ui/elements/canvas.h"
#include "ui/elements/div.h"

namespace velloc {

// A flex row with its children centred on the cross axis.
inline ui::Div h_flex() {
    return ui::div().flex().flex_row().items_center();
}
// A flex column, no cross-axis alignment.
inline ui::Div v_flex() {
    return ui::div().flex().flex_col();
}

// Merges `refinement` over what `element` has so far: its set properties win.
template<typename E> E&& refine_style(E&& element, const ui::StyleRefinement& refinement) {
    element.style_refinement().refine(refinement);
    return std::forward<E>(element);
}

using BoundsCallback = std::function<void(ui::Bounds<ui::Pixels>, ui::Window&, ui::App&)>;

// An invisible canvas covering its parent that reports its bounds, which are the parent's,
// every frame in prepaint. Absolutely positioned, so the parent's layout does not change.
inline auto bounds_reporter(BoundsCallback callback) {
    return ui::canvas(
               [callback = std::move(callback)](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
                   callback(bounds, cx.window(), cx.app());
               },
               [](ui::Bounds<ui::Pixels>, ui::ElementContext&) {})
        .absolute()
        .top(ui::px(0))
        .left(ui::px(0))
        .size_full();
}

// `element.child(bounds_reporter(callback))`, after the children added so far.
template<typename E> E on_prepaint(E element, BoundsCallback callback) {
    return std::move(element).child(bounds_reporter(std::move(callback)));
}

// Calls `listener` for a pointer click whose click count is exactly 2.
template<typename E> E on_double_click(E element, ui::ClickListener listener) {
    return std::move(element).on_click(
        [listener = std::move(listener)](const ui::ClickEvent& event, ui::Window& window, ui::App& app) {
            if (!event.is_keyboard() && event.click_count() == 2) {
                listener(event, window, app);
            }
        });
}

} // namespace velloc
