/*
 * Turns two callables into an element and carries one value between them within a frame. Layout
 * resolves the builders' refinement into `m_style`, prepaint stores the first callable's result in
 * `m_state`, and paint lends that result to the second callable, so the three calls must come in
 * that order.
 */
#pragma once

// An element that draws with code: `prepaint(bounds, cx) -> T` runs once bounds are known
// (hitboxes, window listeners, measurements), `paint(bounds, T&, cx)` paints. Its size comes
// from its style (`canvas(…).size_full()`).

#include <functional>

#include "ui/elements/element_context.h"
#include "ui/elements/style_refinement.h"

namespace ui {

template<typename T> class Canvas final : public Element, public Styled<Canvas<T>> {
public:
    using Prepaint = std::function<T(Bounds<Pixels>, ElementContext&)>;
    using Paint = std::function<void(Bounds<Pixels>, T&, ElementContext&)>;

    Canvas(Prepaint prepaint, Paint paint) : m_prepaint(std::move(prepaint)), m_paint(std::move(paint)) {}

    StyleRefinement& style_refinement() { return m_refinement; }

    LayoutId request_layout(ElementContext& cx) override {
        m_style = m_refinement.resolve();
        return cx.request_layout(m_style.layout);
    }
    void prepaint(Bounds<Pixels> bounds, ElementContext& cx) override {
        m_state.emplace(m_prepaint(bounds, cx));
    }
    void paint(Bounds<Pixels> bounds, ElementContext& cx) override {
        // Empty until prepaint has run; with no value to hand over, nothing is painted.
        if (m_state) {
            cx.paint_layer(m_style.opacity, [&] { m_paint(bounds, *m_state, cx); });
        }
    }

private:
    StyleRefinement m_refinement;
    Style m_style;
    Prepaint m_prepaint;
    Paint m_paint;
    std::optional<T> m_state;
};

template<typename P, typename F> auto canvas(P prepaint, F paint) {
    using T = std::invoke_result_t<P&, Bounds<Pixels>, ElementContext&>;
    // `std::optional<void>` is not a valid type, so a prepaint that returns nothing is wrapped to
    // return true. The paint wrapper drops that bool, which lets such a canvas take `paint(bounds,
    // cx)`.
    if constexpr (std::is_void_v<T>) {
        return Canvas<bool>(
            [prepaint = std::move(prepaint)](Bounds<Pixels> b, ElementContext& cx) mutable {
                prepaint(b, cx);
                return true;
            },
            [paint = std::move(paint)](Bounds<Pixels> b, bool&, ElementContext& cx) mutable {
                paint(b, cx);
            });
    } else {
        return Canvas<T>(std::move(prepaint), std::move(paint));
    }
}

} // namespace ui
