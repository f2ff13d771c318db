/*
 * Lays out, scrolls and paints a list while building elements only for the range of items near the
 * viewport. Each frame runs request_layout, prepaint and paint in that order: the first reports a
 * size, the second fixes the scroll offset and builds the cells, the third draws them and listens
 * for the wheel. The passes share the cached item positions held as element state and the scroll
 * state behind the handle. Wheel events change only the offset, and the next prepaint turns it
 * into a new range of cells.
 */
#include "velloc/virtual_list.h"

#include <algorithm>

#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/window.h"

namespace velloc {

using ui::Pixels;

// Both ends come from a binary search, so the item ends (origin plus length) must never decrease.
// With ten items of length 10, a window from 15 to 35 gives {1, 5}: item 1 is the first to end
// past 15, item 3 is the first to end past 35, and item 4 is the spare one. An empty list gives
// {0, 0}.
std::pair<size_t, size_t> visible_range(const std::vector<float>& origins, const std::vector<float>& lengths,
                                        float start, float end) {
    size_t count = origins.size();
    auto first_past = [&](float edge) {
        size_t lo = 0, hi = count;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            // Strictly greater, so an item that ends exactly on the edge counts as before it.
            if (origins[mid] + lengths[mid] > edge) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    };
    size_t first = first_past(start);
    size_t last = first_past(end);
    // The end is exclusive, hence + 2 to take in the item at the edge and one more. The outer max
    // keeps the range from running backwards when the window starts past every item.
    return { first, std::max(first, std::min(last + 2, count)) };
}

VirtualList::VirtualList(ui::ElementId id, VirtualListAxis axis,
                         std::shared_ptr<const std::vector<ui::Size<Pixels>>> sizes, RenderItems render_items)
    : m_id(std::move(id)), m_axis(axis), m_sizes(std::move(sizes)), m_render_items(std::move(render_items)) {}

ui::LayoutId VirtualList::request_layout(ui::ElementContext& cx) {
    bool vertical = m_axis == VirtualListAxis::Vertical;
    // A null size vector is treated as an empty list.
    size_t count = m_sizes ? m_sizes->size() : 0;
    // One item, rendered alone, gives the size across the axis; a vertical list measures it at
    // the width it last had.
    ui::Size<Pixels> item {};
    if (count > 0) {
        size_t index = std::min(m_measure_index, count - 1);
        // The render function is called here for a single item and again in prepaint for the
        // visible range, so it has to accept any range within the list and repeated calls in one
        // frame.
        std::vector<ui::AnyElement> measured = m_render_items({ index, index + 1 }, cx.window(), cx.app());
        if (!measured.empty()) {
            const std::optional<ui::Size<Pixels>>& last = m_handle.state().last_size;
            ui::Size<ui::AvailableSpace> space { ui::AvailableSpace::min_content(),
                                                 ui::AvailableSpace::min_content() };
            // There is no last width before the first prepaint, and padding wider than the bounds
            // can make it negative; in both cases the item is measured at its minimum content
            // width.
            if (vertical && last && last->width.value > 0) {
                space.width = ui::AvailableSpace::definite(last->width);
            }
            item = measured.front().layout_as_root(space, cx);
        }
    }
    // The item positions prepaint keeps give the length while the sizes stay the same, so a
    // frame of a long list doesn't walk every item.
    float length = 0;
    auto positions = cx.element_state<ItemSizeLayout>([] { return ItemSizeLayout {}; });
    // Sizes are compared by pointer, so changed sizes must arrive in a new vector. On a mismatch
    // the cache is only read, not updated: prepaint still needs the old origins to hold the first
    // visible item in place.
    if (positions->sizes == m_sizes && positions->count == count && positions->gap == m_gap) {
        length = positions->content;
    } else {
        for (size_t k = 0; k < count; ++k) {
            const ui::Size<Pixels>& s = (*m_sizes)[k];
            length += (vertical ? s.height.value : s.width.value) + (k + 1 < count ? m_gap : 0);
        }
    }
    float padding = 2 * m_padding;
    ui::Size<Pixels> content =
        vertical ? ui::Size<Pixels> { item.width + Pixels(padding), Pixels(length + padding) }
                 : ui::Size<Pixels> { Pixels(length + padding), item.height + Pixels(padding) };

    ui::LayoutStyle style;
    style.flex_grow = 1;
    style.flex_shrink = 1;
    // A zero minimum lets the list shrink below its content, which is what leaves something to
    // scroll.
    style.min_size = { ui::Length::px(0), ui::Length::px(0) };
    // Given room it fills it; sized by its content (a popup) it takes its content's size.
    return cx.request_measured_layout(
        style, [content](ui::Size<std::optional<Pixels>> known, ui::Size<ui::AvailableSpace> available) {
            // For each side a size already fixed by layout wins, then definite available space,
            // then the content's own size.
            auto side = [](std::optional<Pixels> given, ui::AvailableSpace space, Pixels own) {
                if (given) {
                    return *given;
                }
                return space.is_definite() ? Pixels(space.value) : own;
            };
            return ui::Size<Pixels> { side(known.width, available.width, content.width),
                                      side(known.height, available.height, content.height) };
        });
}

void VirtualList::prepaint(ui::Bounds<Pixels> bounds, ui::ElementContext& cx) {
    m_bounds = bounds;
    m_hitbox = cx.insert_hitbox(bounds);
    bool vertical = m_axis == VirtualListAxis::Vertical;
    float p = m_padding;
    ui::Size<Pixels> content_box { bounds.size.width - Pixels(2 * p), bounds.size.height - Pixels(2 * p) };
    VirtualListScrollHandle::State& handle_state = m_handle.state();
    size_t count = m_sizes ? m_sizes->size() : 0;
    handle_state.axis = m_axis;
    handle_state.items_count = count;
    // Saved without the padding, since request_layout measures the sample item at this width in
    // the next frame.
    handle_state.last_size = content_box;

    ui::ScrollHandle::State& scroll = m_handle.scroll_handle().state();
    auto along = [&](ui::Point<Pixels> pt) { return vertical ? pt.y.value : pt.x.value; };
    auto set_along = [&](float value) { (vertical ? scroll.offset.y : scroll.offset.x) = Pixels(value); };

    auto layout = cx.element_state<ItemSizeLayout>([] { return ItemSizeLayout {}; });
    if (layout->sizes != m_sizes || layout->count != count || layout->gap != m_gap) {
        ItemSizeLayout next { m_sizes, count, m_gap, {}, {}, 0 };
        next.lengths.reserve(count);
        next.origins.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            const ui::Size<Pixels>& s = (*m_sizes)[k];
            // The gap is counted into every item but the last. Three items of 20 with a gap of 4
            // get lengths 24, 24, 20, origins 0, 24, 48 and a content length of 68.
            float length = (vertical ? s.height.value : s.width.value) + (k + 1 < count ? m_gap : 0);
            next.origins.push_back(next.content);
            next.lengths.push_back(length);
            next.content += length;
        }
        // Keep the first visible item where it was on screen while items above it change.
        if (!layout->origins.empty()) {
            // The item is matched by index between old and new origins. If item 3 moves from 60 to
            // 80 while the view starts at 65, the offset becomes -85, so the view still starts 5
            // into that item. This must run before the old layout is replaced below.
            float start = -along(scroll.offset);
            size_t first = visible_range(layout->origins, layout->lengths, start, start).first;
            if (first < count && first < layout->origins.size()) {
                set_along(-(next.origins[first] + start - layout->origins[first]));
            }
        }
        *layout = std::move(next);
    }

    float viewport = vertical ? content_box.height.value : content_box.width.value;
    float offset = along(scroll.offset);
    // Taking the request out of the handle makes it act once; otherwise every later frame would
    // pull the list back to that item.
    if (auto deferred = std::exchange(handle_state.deferred_scroll, std::nullopt)) {
        size_t index = deferred->index + deferred->offset;
        if (index < count) {
            float o = layout->origins[index];
            float s = layout->lengths[index];
            if (deferred->strategy == ScrollStrategy::Center) {
                // The padding cancels out. With a viewport of 100 and an item of 20 at origin 200,
                // the offset is -160, which puts the item between 40 and 60.
                offset = p + viewport / 2 - (o + p) - s / 2;
            } else if (offset + o + p < p) {
                // Nearest moves only as far as needed: an item cut off at the start is aligned to
                // the start, one past the end is aligned to the end, and one fully in view leaves
                // the offset alone.
                offset = -o;
            } else if (offset + o + s > viewport) {
                offset = viewport - o - s;
            }
        }
    }
    float max = std::max(layout->content - viewport, 0.0f);
    // Clamped last because anchoring, a scroll request or a shorter list can each leave the offset
    // out of range. With content 68 and viewport 50 it stays between -18 and 0.
    offset = std::clamp(offset, -max, 0.0f);
    set_along(offset);
    float other_max = 0;
    (vertical ? scroll.offset.x : scroll.offset.y) = Pixels(0);
    scroll.max_offset = vertical ? ui::Size<Pixels> { Pixels(other_max), Pixels(max) }
                                 : ui::Size<Pixels> { Pixels(max), Pixels(other_max) };
    scroll.bounds = bounds;

    // Items also show through the leading padding, so the window begins that much earlier. At
    // offset -30 with padding 5, an item ending at 27 still reaches 2 pixels into the bounds.
    float start = -offset - p;
    float end = viewport - offset;
    auto range = visible_range(layout->origins, layout->lengths, std::max(start, 0.0f), end);
    m_items.clear();
    if (range.first >= range.second) {
        return;
    }
    std::vector<ui::AnyElement> rendered = m_render_items(range, cx.window(), cx.app());
    cx.with_content_mask(ui::ContentMask { bounds, {} }, [&] {
        // Stops at whichever is shorter, as the render function may return a different number of
        // elements than asked for.
        for (size_t k = 0; k < rendered.size() && range.first + k < count; ++k) {
            size_t index = range.first + k;
            // Taken from the raw sizes, not the cached lengths, so the cell leaves the gap after
            // it blank.
            float length = (vertical ? (*m_sizes)[index].height.value : (*m_sizes)[index].width.value);
            Pixels cross = vertical ? content_box.width : content_box.height;
            ui::Div cell = ui::div().flex().flex_col().flex_shrink_0().child(std::move(rendered[k]));
            cell = vertical ? std::move(cell).w(cross).h(Pixels(length))
                            : std::move(cell).w(Pixels(length)).h(cross);
            ui::AnyElement item = ui::into_any_element(std::move(cell));
            item.layout_as_root({ ui::AvailableSpace::definite(vertical ? cross : Pixels(length)),
                                  ui::AvailableSpace::definite(vertical ? Pixels(length) : cross) },
                                cx);
            float pos = layout->origins[index] + offset + p;
            ui::Point<Pixels> origin =
                vertical ? ui::Point<Pixels> { bounds.origin.x + Pixels(p), bounds.origin.y + Pixels(pos) }
                         : ui::Point<Pixels> { bounds.origin.x + Pixels(pos), bounds.origin.y + Pixels(p) };
            item.prepaint_at(origin, cx);
            m_items.push_back(std::move(item));
        }
    });
}

void VirtualList::paint(ui::Bounds<Pixels> bounds, ui::ElementContext& cx) {
    cx.with_content_mask(ui::ContentMask { bounds, {} }, [&] {
        for (ui::AnyElement& item : m_items) {
            item.paint(cx);
        }
    });
    // The wheel handler captures the shared scroll state and plain values rather than the list
    // element itself.
    std::shared_ptr<ui::ScrollHandle::State> scroll = m_handle.scroll_handle().state_ptr();
    ui::ElementWindow* ew = &cx.element_window();
    uint32_t id = m_hitbox.id;
    Pixels line_height = cx.line_height();
    bool vertical = m_axis == VirtualListAxis::Vertical;
    cx.on_mouse_event<ui::ScrollWheelEvent>(
        [scroll, ew, id, line_height, vertical](const ui::ScrollWheelEvent& e, ui::DispatchPhase phase,
                                                ui::Window& w, ui::App& app) {
            if (phase != ui::DispatchPhase::Bubble || !ew->is_hovered(id)) {
                return;
            }
            // Deltas given in lines are scaled by the line height; others are used as pixels.
            float unit = e.delta.unit == ui::ScrollUnit::Lines ? line_height.value : 1.0f;
            float delta = (vertical ? e.delta.y : e.delta.x) * unit;
            float max = vertical ? scroll->max_offset.height.value : scroll->max_offset.width.value;
            Pixels& offset = vertical ? scroll->offset.y : scroll->offset.x;
            float before = offset.value;
            float next = std::clamp(before + delta, -max, 0.0f);
            if (next != before) {
                offset = Pixels(next);
                w.refresh();
            }
            // The event is consumed only when the whole delta fitted. At offset -10 a delta of 15
            // moves the list to 0 but lets the event carry on, so an outer scroller can respond at
            // the limit.
            if (delta != 0 && next == before + delta) {
                app.stop_propagation();
            }
        });
}

} // namespace velloc
