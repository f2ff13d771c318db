// The window selection under the pointer: preparing a press, starting a selection, moving its
// head during a drag, and the window's edge auto-scroll through synthetic wheel events.

#include <algorithm>

#include "ui/app.h"
#include "ui/elements/drag.h"
#include "velloc/global_state.h"
#include "velloc/text_selection/window_selection_state.h"

namespace velloc {

namespace {
// The wheel position is clamped to one pixel inside each edge of the clip. Below 2 px the lower
// bound of that clamp would exceed the upper one, which std::clamp does not allow.
constexpr float min_clip_px = 2;
// With unchanged geometry the tick that first records it still sends an event, and so do the next
// two; from the fourth on nothing is sent until the geometry changes or the pointer moves.
constexpr uint8_t max_stalled_ticks = 2;
} // namespace

// The anchor is copied before the selection is dropped and stored afterwards, so it outlives
// whatever the drop clears. Without `extend` the stored value becomes none, which also discards
// one kept by an earlier press.
ClearHandlers WindowSelectionState::prepare_for_mouse_down(bool extend, ui::App& app) {
    std::optional<SelectionEndpoint> kept = extend ? m_anchor : std::nullopt;
    ClearHandlers handlers = drop_selection(app);
    m_saved_extend_anchor = std::move(kept);
    return handlers;
}

void WindowSelectionState::begin_impl(ui::Point<ui::Pixels> position, bool shift, ui::Window& window,
                                      ui::App& app) {
    if (m_dragging) {
        return;
    }
    // While selection is suppressed the kept anchor is discarded too, so a later shift press
    // cannot extend from it.
    if (GlobalState::init(app).suppress_text_selection) {
        m_saved_extend_anchor.reset();
        return;
    }
    std::optional<SelectionEndpoint> candidate;
    if (shift) {
        // Taking the kept anchor empties it, so it serves one shift press only; the current anchor
        // is the fallback.
        candidate = std::exchange(m_saved_extend_anchor, std::nullopt);
        if (!candidate) {
            candidate = m_anchor;
        }
        // An anchor that no longer resolves is given up, and the selection starts at the pointer
        // as without shift.
        if (candidate && !resolve(*candidate)) {
            candidate.reset();
        }
    }
    SelectionEndpoint head = endpoint(position, &window, app);
    // `head` may be copied here, so this must come before the next line moves it away.
    m_anchor = candidate ? std::move(*candidate) : head;
    m_head = std::move(head);
    m_touched_text = m_anchor->inside_text || m_head->inside_text;
    m_dragging = true;
    if (m_head->on_participant && m_head->participant_alive()) {
        if (auto state = m_head->participant->upgrade()) {
            SelectableTextState::focus(state->read(app).focus_handler, window, app);
        }
    }
    publish_snapshots(app);
}

void WindowSelectionState::update_in_window(ui::Window& window, ui::Point<ui::Pixels> point, Cx& cx) {
    if (!m_dragging || ui::has_active_drag(cx)) {
        return;
    }
    SelectionEndpoint end = endpoint(point, &window, cx);
    // Sticky for the whole drag: moving back off the text does not reset it.
    m_touched_text = m_touched_text || end.inside_text;
    m_head = std::move(end);
    publish_snapshots(cx);
    // Tested again after publishing: if the drag has ended meanwhile, no auto-scroll may be
    // started for it.
    if (!m_dragging) {
        return;
    }
    auto anchor = anchor_registration();
    if (!anchor) {
        return;
    }
    const TextSelectionRegistration& r = *anchor->second;
    ui::Bounds<ui::Pixels> clip = r.clip_bounds;
    // A scrollable anchor participant gets the amount as an event and the window's own auto-scroll
    // stays stopped, so the two never scroll together. An empty visible part sends a request
    // without an amount.
    if (r.scrollable) {
        m_auto_scroll.stop();
        ui::Bounds<ui::Pixels> viewport = clip.intersect(r.bounds);
        bool active = !viewport.is_empty();
        std::optional<float> delta =
            active ? AutoScroll::compute_delta(viewport, point.y.value) : std::nullopt;
        update_participant_auto_scroll(active, delta, cx);
        return;
    }
    if (clip.size.width.value < min_clip_px || clip.size.height.value < min_clip_px) {
        stop_anchor_auto_scroll(cx);
        return;
    }
    // The amount comes from the real pointer, but the wheel event needs a place inside the clip:
    // with a clip from y 100 to 300 and the pointer at 350, it is sent at 299.
    std::optional<float> delta = AutoScroll::compute_delta(clip, point.y.value);
    m_auto_scroll.last_position = ui::Point<ui::Pixels> {
        std::clamp(point.x, clip.left() + ui::px(1), clip.right() - ui::px(1)),
        std::clamp(point.y, clip.top() + ui::px(1), clip.bottom() - ui::px(1)),
    };
    // Each pointer move starts the stall count afresh, so scrolling that had run out can be tried
    // again.
    m_last_anchor_geometry.reset();
    m_stall_count = 0;
    m_auto_scroll.set(delta, cx, [window = window.handle()](WindowSelectionState& s, float, Cx& cx) {
        return s.update_auto_scroll(window, cx);
    });
}

void WindowSelectionState::stop_anchor_auto_scroll(ui::App& app) {
    m_auto_scroll.stop();
    if (m_anchor && m_anchor->on_participant && m_anchor->participant_alive()) {
        update_participant_auto_scroll(false, std::nullopt, app);
    }
}

void WindowSelectionState::update_participant_auto_scroll(bool active, std::optional<float> delta,
                                                          ui::App& app) {
    if (!m_anchor || !m_anchor->participant) {
        return;
    }
    std::optional<ui::Entity<SelectableTextState>> state = m_anchor->participant->upgrade();
    if (!state) {
        return;
    }
    std::optional<float> amount = active ? delta : std::nullopt;
    state->update(app, [&](SelectableTextState&, ui::Context<SelectableTextState>& cx) {
        cx.emit(TextSelectionEvent { TextSelectionEvent::Kind::AutoScrollRequest, std::nullopt, amount });
    });
}

bool WindowSelectionState::update_auto_scroll(ui::WindowHandle window, Cx& cx) {
    std::optional<ui::Point<ui::Pixels>> position = m_auto_scroll.last_position;
    if (!position) {
        return true;
    }
    std::optional<std::pair<ui::Bounds<ui::Pixels>, ui::Point<ui::Pixels>>> geometry;
    if (auto anchor = anchor_registration()) {
        geometry = std::pair { anchor->second->bounds, anchor->second->content_offset };
    }
    if (geometry == m_last_anchor_geometry) {
        uint8_t before = m_stall_count;
        // Held at 255, because wrapping round to 0 would let the events start again.
        m_stall_count = uint8_t(std::min(255, m_stall_count + 1));
        if (before >= max_stalled_ticks) {
            return true;
        }
    } else {
        m_last_anchor_geometry = geometry;
        m_stall_count = 0;
    }
    std::optional<float> delta = m_auto_scroll.delta();
    if (!delta) {
        return true;
    }
    ui::ScrollWheelEvent event;
    event.position = *position;
    // The wheel delta has the opposite sign of the auto-scroll amount: 12 is sent as -12.
    event.delta = ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, -*delta };
    event.touch_phase = ui::TouchPhase::Moved;
    // Deferred so that the dispatch does not run inside this state's own callback; everything
    // needed is captured by value, since the locals are gone by then.
    cx.app().defer([window, event](ui::App& app) {
        (void)window.update(app, [&](ui::Window& w, ui::App&) { w.dispatch_event(event); });
    });
    return true;
}

} // namespace velloc
