/*
 * Works out where each toast of a corner stack belongs and moves it there on springs. A render
 * reads hover, focus and measured sizes from the shared state, turns them into a layout and uses
 * that layout as the spring targets. The elements it builds carry callbacks that write new sizes
 * and hover changes back to the state and ask for another frame. A new toast is therefore laid out
 * with height 0 first and settles once it has been measured. Items run oldest first throughout.
 */
#include "velloc/toast.h"

#include <algorithm>
#include <numeric>

#include "ui/elements/canvas.h"
#include "ui/elements/element_context.h"
#include "velloc/motion/transition.h"
#include "velloc/styled.h"

namespace velloc {

// Offsets are distances from the stack's top edge to each card's top edge. With heights {40, 60,
// 50}, peek 14 and gap 14, the expanded height is 150 + 28 = 178 and the collapsed height 50 + 28
// = 78. Growing downwards, the collapsed offsets are {28, 14, 0} and the expanded ones {138, 64,
// 0}; upwards they are {10, 4, 28} and {0, 54, 128}.
ToastStackLayout toast_stack_layout(const std::vector<float>& h, float peek, float gap, bool upwards) {
    ToastStackLayout l;
    size_t n = h.size();
    // Returning here also keeps n - 1 from wrapping around and h[n - 1] from reading outside the
    // vector.
    if (n == 0) {
        return l;
    }
    l.expanded_height = std::accumulate(h.begin(), h.end(), 0.0f) + gap * float(n - 1);
    l.collapsed_height = h[n - 1] + peek * float(n - 1);
    // An older card may be taller than the newest, so the collapsed height has to cover the card
    // that reaches furthest, not just the front one.
    for (size_t i = 0; i < n; ++i) {
        l.collapsed_height = std::max(l.collapsed_height, h[i] + peek * float(n - 1 - i));
    }
    float newer = 0;
    l.expanded_offsets.resize(n);
    l.collapsed_offsets.resize(n);
    // Walks from newest to oldest so that `newer` holds the summed heights of the cards in front
    // of k. The test decrements after comparing, which lets an unsigned index stop at 0.
    for (size_t k = n; k-- > 0;) {
        float d = float(n - 1 - k);
        if (upwards) {
            l.collapsed_offsets[k] = l.collapsed_height - h[k] - d * peek;
            l.expanded_offsets[k] = l.expanded_height - newer - gap * d - h[k];
        } else {
            l.collapsed_offsets[k] = d * peek;
            l.expanded_offsets[k] = newer + gap * d;
        }
        newer += h[k];
    }
    return l;
}

ToastStack::ToastStack(std::string id, std::shared_ptr<ToastStackState> state)
    : m_id(std::move(id)), m_state(std::move(state)) {}

ui::AnyElement ToastStack::render(ui::Window& window, ui::App& app) && {
    ToastStackState& state = *m_state;
    // Written back to the state so that the host can see it too, for example to decide whether to
    // pause the timers.
    state.focused = m_focus && m_focus->contains_focused(window);
    bool expanded = state.hovered || state.focused;
    // Forgets the heights of toasts that are gone, so the map does not grow and a key used again
    // later starts unmeasured.
    std::erase_if(state.heights, [&](const auto& entry) {
        return std::none_of(m_items.begin(), m_items.end(),
                            [&](const auto& item) { return item.first == entry.first; });
    });
    std::vector<float> heights;
    for (const auto& [key, _] : m_items) {
        auto it = state.heights.find(key);
        heights.push_back(it == state.heights.end() ? 0 : it->second);
    }
    bool upwards = m_anchor == ToastCorner::BottomLeft || m_anchor == ToastCorner::BottomRight ||
                   m_anchor == ToastCorner::BottomCenter;
    ToastStackLayout layout = toast_stack_layout(heights, peek, gap, upwards);
    Spring pixels = Spring::make(motion_duration).with_damping(1.0f).with_epsilon(0.1f);
    Spring fade = Spring::make(motion_duration).with_damping(1.0f).with_epsilon(0.001f);
    // At least one card counts as visible; this also keeps count - 1 below from wrapping when
    // visible_count is 0.
    uint64_t count = std::max<uint64_t>(visible_count, 1);

    float collapsed = layout.collapsed_height;
    float height = motion::spring({ m_id, "height" }, pixels, window, app,
                                  expanded ? layout.expanded_height : collapsed);
    // The callbacks run after this call, when the ToastStack may be gone, so they hold their own
    // reference to the state.
    std::shared_ptr<ToastStackState> shared = m_state;
    auto hover =
        ui::canvas([](ui::Bounds<ui::Pixels>, ui::ElementContext&) {},
                   [shared, expanded, collapsed](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
                       // Refreshing only on a change matters: an unconditional refresh would
                       // request a new frame from every frame.
                       if (shared->width != bounds.size.width.value) {
                           shared->width = bounds.size.width.value;
                           cx.window().refresh();
                       }
                       ui::Bounds<ui::Pixels> region = bounds;
                       // The bounds follow the height spring and can still be tall while the stack
                       // is closing. Cutting the region to the collapsed height keeps that
                       // leftover area from counting as hovered.
                       if (!expanded) {
                           region.size.height = ui::px(collapsed);
                       }
                       cx.on_mouse_event<ui::MouseMoveEvent>([shared, region](const ui::MouseMoveEvent& e,
                                                                              ui::DispatchPhase phase,
                                                                              ui::Window& w, ui::App&) {
                           if (phase != ui::DispatchPhase::Bubble) {
                               return;
                           }
                           bool inside = region.contains(e.position);
                           if (inside != shared->hovered) {
                               shared->hovered = inside;
                               w.refresh();
                           }
                       });
                       // A pointer that leaves the window from over the stack leaves the stack.
                       cx.on_mouse_event<ui::MouseExitEvent>([shared](const ui::MouseExitEvent&,
                                                                      ui::DispatchPhase phase, ui::Window& w,
                                                                      ui::App&) {
                           if (phase == ui::DispatchPhase::Bubble && shared->hovered) {
                               shared->hovered = false;
                               w.refresh();
                           }
                       });
                   })
            .absolute()
            .top(ui::px(0))
            .left(ui::px(0))
            .size_full();
    ui::Div stack =
        ui::div().id(ui::ElementId(m_id)).relative().w_full().h(ui::px(height)).child(std::move(hover));
    if (m_focus) {
        stack = std::move(stack).track_focus(*m_focus);
    }
    size_t n = m_items.size();
    for (size_t i = 0; i < n; ++i) {
        auto& [key, element] = m_items[i];
        uint64_t d = n - 1 - i;
        float offset = motion::spring({ key, "offset" }, pixels, window, app,
                                      expanded ? layout.expanded_offsets[i] : layout.collapsed_offsets[i]);
        // Each step back narrows a card by scale_step of the width, half on each side, up to the
        // last visible depth. At width 400, step 0.05 and count 3, depth 1 is inset by 10 px and
        // depth 2 and beyond by 20 px. The width is 0 until the canvas has measured it.
        float inset_target =
            expanded ? 0 : float(std::min<uint64_t>(count - 1, d)) * scale_step * state.width / 2;
        float inset = motion::spring({ key, "inset" }, pixels, window, app, inset_target);
        bool visible = expanded || d < count;
        float opacity = motion::spring({ key, "visibility" }, fade, window, app, visible ? 1.0f : 0.0f);
        // Copied because the callback below outlives m_items, which `key` refers to.
        std::string measured_key = key;
        ui::Div wrapper = ui::div()
                              .id(ui::ElementId(key))
                              .absolute()
                              .top(ui::px(offset))
                              .left(ui::px(inset))
                              .right(ui::px(inset))
                              .w(ui::px(std::max(state.width - 2 * inset, 0.0f)))
                              .flex()
                              .flex_col()
                              .opacity(opacity)
                              .child(std::move(element));
        if (!visible) {
            wrapper = std::move(wrapper).invisible();
        }
        // The measured height feeds the next render's layout. A new key starts at 0 in the map, so
        // a first nonzero measurement triggers a refresh.
        wrapper = on_prepaint(std::move(wrapper),
                              [shared, measured_key](ui::Bounds<ui::Pixels> bounds, ui::Window& w, ui::App&) {
                                  float& stored = shared->heights[measured_key];
                                  if (stored != bounds.size.height.value) {
                                      stored = bounds.size.height.value;
                                      w.refresh();
                                  }
                              });
        stack = std::move(stack).child(std::move(wrapper));
    }
    return ui::into_any_element(refine_style(std::move(stack), m_style));
}

} // namespace velloc
