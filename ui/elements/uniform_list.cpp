/*
 * Draws a scrolling column of equal-height rows while building only those in view. Layout resolves
 * the style and picks the scroll state. Prepaint measures row 0, updates the scroll limits and
 * offset from it, then builds and places the visible rows. Paint draws those stored rows and
 * registers a wheel handler that moves the same shared state, so a scroll shows up in the next
 * prepaint. The vertical offset runs from -max_offset.height at the end to 0 at the top.
 */
#include "ui/elements/uniform_list.h"

#include <algorithm>
#include <cmath>

namespace ui {

LayoutId UniformList::request_layout(ElementContext& cx) {
    m_style = m_refinement.resolve();
    m_style.layout.overflow.y = Overflow::Scroll;
    // A tracked handle's state wins, so its owner and this list move the same offset. Otherwise
    // the state is kept under the element's id.
    m_scroll = m_handle ? m_handle->state_ptr()
                        : cx.element_state<ScrollHandle::State>([] { return ScrollHandle::State {}; });
    return cx.request_layout(m_style.layout);
}

void UniformList::prepaint(Bounds<Pixels> bounds, ElementContext& cx) {
    m_hitbox = cx.insert_hitbox(bounds);
    ScrollHandle::State& scroll = *m_scroll;
    scroll.bounds = bounds;
    m_items.clear();
    if (m_item_count == 0) {
        scroll.max_offset = {};
        scroll.offset = {};
        return;
    }
    float rem = cx.rem_size().value;
    // Length kinds other than pixels and rems count as 0 here.
    auto resolve = [&](Length l) {
        return l.kind == Length::Kind::Px ? l.value : l.kind == Length::Kind::Rem ? l.value * rem : 0.0f;
    };
    const auto& padding = m_style.layout.padding;
    const auto& border = m_style.layout.border;
    float left = resolve(padding.left) + resolve(border.left);
    float top = resolve(padding.top) + resolve(border.top);
    float inner_width = bounds.size.width.value - left - resolve(padding.right) - resolve(border.right);
    float inner_height = bounds.size.height.value - top - resolve(padding.bottom) - resolve(border.bottom);

    Pixels item_height;
    cx.with_text_style(m_style, [&] {
        // This row is built only to be measured, so the render callback must accept { 0, 1 } even
        // when row 0 is scrolled out of view.
        std::vector<AnyElement> first = m_render({ 0, 1 }, cx.window(), cx.app());
        if (!first.empty()) {
            item_height =
                first[0]
                    .layout_as_root(
                        { AvailableSpace::definite(Pixels(inner_width)), AvailableSpace::max_content() }, cx)
                    .height;
        }
    });
    // Without a height there is nothing to divide by below. A pending scroll request stays set for
    // a later prepaint.
    if (item_height.value <= 0) {
        return;
    }
    float content = item_height.value * float(m_item_count);
    scroll.max_offset = { Pixels(), Pixels(std::max(0.0f, content - inner_height)) };
    // Moves just far enough to show the row. With 20px rows, 100px of room and an offset of -250,
    // row 3 (top 60) gives -60, while row 20 (top 400) gives 100 - 400 - 20 = -320, its bottom on
    // the lower edge.
    if (scroll.pending_item) {
        float item_top = item_height.value * float(std::min(*scroll.pending_item, m_item_count - 1));
        if (item_top + scroll.offset.y.value < 0) {
            scroll.offset.y = Pixels(-item_top);
        } else if (item_top + item_height.value + scroll.offset.y.value > inner_height) {
            scroll.offset.y = Pixels(inner_height - item_top - item_height.value);
        }
        scroll.pending_item.reset();
    }
    scroll.offset.x = Pixels();
    scroll.offset.y = std::clamp(scroll.offset.y, -scroll.max_offset.height, Pixels());

    // Rows cut by either edge are included: 20px rows at offset -250 in 100px give floor(12.5) =
    // 12 and ceil(17.5) = 18, so rows 12 to 17 are built. Row 12 then starts 10px above the inner
    // box.
    size_t first = size_t(std::floor(-scroll.offset.y.value / item_height.value));
    size_t last =
        std::min(m_item_count, size_t(std::ceil((inner_height - scroll.offset.y.value) / item_height.value)));
    if (first >= last) {
        return;
    }
    Point<Pixels> origin { bounds.origin.x + Pixels(left), bounds.origin.y + Pixels(top) + scroll.offset.y };
    cx.with_text_style(m_style, [&] {
        m_items = m_render({ first, last }, cx.window(), cx.app());
        Bounds<Pixels> clip { { bounds.origin.x + Pixels(left), bounds.origin.y + Pixels(top) },
                              { Pixels(inner_width), Pixels(inner_height) } };
        cx.with_content_mask(ContentMask { clip, {} }, [&] {
            for (size_t i = 0; i < m_items.size(); ++i) {
                Point<Pixels> at { origin.x, origin.y + item_height * float(first + i) };
                m_items[i].prepaint_as_root(
                    at,
                    { AvailableSpace::definite(Pixels(inner_width)), AvailableSpace::definite(item_height) },
                    cx);
            }
        });
    });
}

void UniformList::paint(Bounds<Pixels> bounds, ElementContext& cx) {
    // The handler holds the state by shared pointer and captures no `this`, so it doesn't depend
    // on this element staying alive.
    std::shared_ptr<ScrollHandle::State> scroll = m_scroll;
    ElementWindow* ew = &cx.element_window();
    uint32_t id = m_hitbox->id;
    Pixels line_height = cx.text_style().resolved_line_height();
    cx.on_mouse_event<ScrollWheelEvent>(
        [scroll, ew, id, line_height](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& app) {
            if (phase != DispatchPhase::Bubble || !ew->is_hovered(id) ||
                scroll->max_offset.height.value <= 0 || e.delta.y == 0) {
                return;
            }
            float unit = e.delta.unit == ScrollUnit::Lines ? line_height.value : 1.0f;
            Pixels before = scroll->offset.y;
            scroll->offset.y =
                std::clamp(scroll->offset.y + Pixels(e.delta.y * unit), -scroll->max_offset.height, Pixels());
            if (scroll->offset.y != before) {
                w.refresh();
            }
            // The event is consumed even at the end of the range, so reaching the limit doesn't
            // pass the wheel on to an outer scroller.
            app.stop_propagation();
        });
    cx.with_text_style(m_style, [&] {
        cx.paint_layer(m_style.opacity, [&] {
            if (!m_style.background.is_transparent()) {
                cx.paint_quad(Quad { bounds, m_style.background, m_style.corner_radii, {}, {} });
            }
            Bounds<Pixels> clip = bounds;
            cx.with_content_mask(ContentMask { clip, m_style.corner_radii }, [&] {
                for (AnyElement& item : m_items) {
                    item.paint(cx);
                }
            });
        });
    });
}

} // namespace ui
