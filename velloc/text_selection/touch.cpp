// Touch selection in the window: which handles a participant shows, their hit areas and
// listeners, dragging a handle, and the snapshot the edit menu reads.

#include <algorithm>

#include "ui/app.h"
#include "ui/elements/element_context.h"
#include "velloc/text_selection/projection.h"
#include "velloc/text_selection/window_selection_state.h"

namespace velloc {

namespace {
// Half the width of a handle's hit area, measured from the caret's left edge: 22 on either side
// makes the area 44 pixels wide.
constexpr float handle_half_width_px = 22;
// How far the hit area reaches past the caret, above it for the start handle and below it for the
// end handle.
constexpr float handle_reach_px = 12;

ui::Point<ui::Pixels> shifted(ui::Point<ui::Pixels> p, ui::Point<ui::Pixels> by) {
    return p + by;
}
} // namespace

// A point counts as covered when either list holds it. paint_shown_touch_handles appends to
// hit_areas one handle at a time, so during painting that list alone can still lack areas.
bool TouchSelection::covers(ui::Point<ui::Pixels> p) const {
    if (!active) {
        return false;
    }
    auto hit = [&](const std::vector<ui::Bounds<ui::Pixels>>& areas) {
        return std::ranges::any_of(areas, [&](const auto& b) { return b.contains(p); });
    };
    return hit(hit_areas) || hit(previous_hit_areas);
}

// Walks the live participants of the active scope that carry carets: the lowest order supplies the
// start caret, the highest the end caret. A successful walk also refreshes the cached carets that
// a later call may fall back on.
std::optional<TouchSelectionSnapshot> WindowSelectionState::touch_selection() {
    if (!m_touch.active) {
        return std::nullopt;
    }
    const TextSelectionRegistration* start = nullptr;
    const TextSelectionRegistration* end = nullptr;
    for (const auto& [id, entry] : m_participants) {
        const TextSelectionRegistration& r = *entry.registration;
        if (r.scope != m_active_scope || entry.state.is_released() || !r.carets) {
            continue;
        }
        // With equal orders the strict comparison keeps the first participant met, while the `>=`
        // below moves on to the last. A lone participant passes both tests and supplies both
        // carets.
        if (!start || r.order < start->order) {
            start = &r;
        }
        if (!end || r.order >= end->order) {
            end = &r;
        }
    }
    if (start && end) {
        m_touch.cached_carets = TouchCarets {
            start->carets->first,
            end->carets->second,
            touch_selection::caret_in_view(start->carets->first, start->hitbox.bounds),
            touch_selection::caret_in_view(end->carets->second, end->hitbox.bounds),
        };
    } else if (!m_touch.edge_drag || !m_touch.cached_carets) {
        // During an edge drag the carets cached by the last successful walk stand in when no
        // participant has any. With orders 3 and 5 both losing their carets mid-drag, the caller
        // still gets the last known pair.
        return std::nullopt;
    }
    const TouchCarets& c = *m_touch.cached_carets;
    TouchSelectionSnapshot snapshot;
    snapshot.start_caret = c.start_caret;
    snapshot.end_caret = c.end_caret;
    snapshot.start_in_view = c.start_in_view;
    snapshot.end_in_view = c.end_in_view;
    if (m_touch.edge_drag) {
        snapshot.dragging_edge = m_touch.edge_drag->edge;
    }
    snapshot.visible = m_touch.visible;
    return snapshot;
}

// Decides the handles from one participant's own carets and its order among the others, so every
// participant can ask for itself while it is being drawn.
std::vector<std::pair<SelectionEdge, ui::Bounds<ui::Pixels>>>
WindowSelectionState::touch_handles_of(ui::EntityId participant) const {
    std::vector<std::pair<SelectionEdge, ui::Bounds<ui::Pixels>>> handles;
    if (!m_touch.active || m_participants.empty()) {
        return handles;
    }
    auto own = m_participants.find(participant);
    if (own == m_participants.end() || !own->second.registration->carets) {
        return handles;
    }
    const TextSelectionRegistration& mine = *own->second.registration;
    auto [start_caret, end_caret] = *mine.carets;
    // Equal carets enclose no text here, so there is nothing to put handles around.
    if (start_caret == end_caret) {
        return handles;
    }
    bool starts_before = false;
    bool ends_after = false;
    for (const auto& [id, entry] : m_participants) {
        const TextSelectionRegistration& r = *entry.registration;
        if (id == participant || r.scope != m_active_scope || entry.state.is_released() || !r.carets) {
            continue;
        }
        // With orders 3, 5 and 8, participant 3 finds nobody before it and may show Start, 8 may
        // show End, and 5 shows neither.
        starts_before = starts_before || r.order < mine.order;
        ends_after = ends_after || r.order > mine.order;
    }
    // An end scrolled out of its participant's hitbox gets no handle at all. It does not pass to a
    // neighbour, because the walk above compares orders without asking what is in view.
    if (!starts_before && touch_selection::caret_in_view(start_caret, mine.hitbox.bounds)) {
        handles.emplace_back(SelectionEdge::Start, start_caret);
    }
    if (!ends_after && touch_selection::caret_in_view(end_caret, mine.hitbox.bounds)) {
        handles.emplace_back(SelectionEdge::End, end_caret);
    }
    return handles;
}

// Notes which participants have a selection now and tells them in a deferred call, so their
// listeners run outside the update in progress. The weak handles keep nobody alive until then; a
// participant released in between is skipped.
void WindowSelectionState::touch_changed(ui::App& app) {
    std::vector<ui::WeakEntity<SelectableTextState>> selected;
    for (const auto& [id, entry] : m_participants) {
        if (auto state = entry.state.upgrade(); state && state->read(app).has_selection()) {
            selected.push_back(entry.state);
        }
    }
    app.defer([selected = std::move(selected), self = m_self](ui::App& app) {
        for (const auto& weak : selected) {
            (void)weak.update(app, [](SelectableTextState&, ui::Context<SelectableTextState>& cx) {
                cx.emit(TextSelectionEvent { TextSelectionEvent::Kind::TouchChanged, std::nullopt,
                                             std::nullopt });
            });
        }
        (void)self.update(app,
                          [](WindowSelectionState&, ui::Context<WindowSelectionState>& cx) { cx.notify(); });
    });
}

// Turns the edge under the finger into the moving head and the opposite edge into the fixed
// anchor, then continues as an ordinary drag.
void WindowSelectionState::begin_edge_drag(SelectionEdge edge, ui::Window& window,
                                           ui::Point<ui::Pixels> pointer, Cx& cx) {
    // Taken before prepare_for_mouse_down, so the carets used below are those from the start of
    // the gesture, whatever that call resets.
    std::optional<TouchSelectionSnapshot> snapshot = touch_selection();
    if (!snapshot) {
        return;
    }
    dispatch_clear_handlers_later(prepare_for_mouse_down(false, cx), cx);
    // The anchor is looked up one pixel inside the selection at half the caret's height, not on
    // the boundary. Dragging End with a start caret at left 100, top 40 and height 20 probes (101,
    // 50).
    ui::Point<ui::Pixels> probe =
        edge == SelectionEdge::End
            ? ui::Point<ui::Pixels> { snapshot->start_caret.left() + ui::px(1),
                                      snapshot->start_caret.top() + snapshot->start_caret.size.height * 0.5F }
            : ui::Point<ui::Pixels> { snapshot->end_caret.left() - ui::px(1),
                                      snapshot->end_caret.top() + snapshot->end_caret.size.height * 0.5F };
    SelectionEndpoint anchor = endpoint(probe, &window, cx);
    EdgeDrag drag = EdgeDrag::begin(
        edge, edge == SelectionEdge::End ? snapshot->end_caret : snapshot->start_caret, pointer);
    // The offset is added to the pointer here and again in update_edge_drag, so the head follows
    // the same shifted point through the whole gesture.
    SelectionEndpoint head = endpoint(shifted(pointer, drag.offset), &window, cx);
    // One end inside text is enough; without this flag snapshot() yields nothing and no
    // participant would be shown a selection.
    m_touched_text = anchor.inside_text || head.inside_text;
    m_anchor = std::move(anchor);
    m_head = std::move(head);
    m_dragging = true;
    m_touch.set_active(true);
    m_touch.visible = false;
    m_touch.edge_drag = drag;
    publish_snapshots(cx);
    touch_changed(cx);
}

// Moves the head on trial: the move stands if some participant still has a non-empty range,
// otherwise the earlier head returns.
void WindowSelectionState::update_edge_drag(ui::Window& window, ui::Point<ui::Pixels> pointer, Cx& cx) {
    if (!m_touch.edge_drag) {
        return;
    }
    // Copied because the update below may replace m_head, and a rejected move has to restore it.
    std::optional<SelectionEndpoint> kept = m_head;
    update_in_window(window, shifted(pointer, m_touch.edge_drag->offset), cx);
    bool selects_text = false;
    if (snapshot()) {
        for (const auto& [id, entry] : m_participants) {
            auto state = entry.state.upgrade();
            if (!state) {
                continue;
            }
            const SelectableTextState& s = state->read(cx);
            auto [ranges, had] = project_ranges(s.snapshot, s.hit_test_runs);
            // A collapsed range such as 4 to 4 does not count, and one non-empty range anywhere
            // settles the question.
            if (std::ranges::any_of(ranges, [](const auto& r) { return r && r->start < r->end; })) {
                selects_text = true;
                break;
            }
        }
    }
    if (selects_text) {
        if (std::optional<TextSelectionSnapshot> s = snapshot(); s && s->positions) {
            auto [a, h] = *s->positions;
            // The lower point comes later, and on one line the point further right. With the
            // anchor at (50, 100), a head at (80, 100) is the End edge; dragged on to (20, 100) it
            // becomes Start, so the handles swap roles as they cross.
            bool after = h.y > a.y || (h.y == a.y && h.x >= a.x);
            m_touch.edge_drag->edge = after ? SelectionEdge::End : SelectionEdge::Start;
        }
        touch_changed(cx);
        return;
    }
    // The move would leave no text selected. Publishing again replaces the snapshots that
    // participants may have received for the rejected head.
    m_head = std::move(kept);
    publish_snapshots(cx);
}

// Inserts the hitboxes during prepaint; the returned pairs go to paint_shown_touch_handles, which
// attaches the listeners to them.
std::vector<std::pair<SelectionEdge, ui::Hitbox>>
TextSelectionHandle::prepaint_shown_touch_handles(ui::ElementContext& cx) const {
    std::vector<std::pair<SelectionEdge, ui::Hitbox>> hitboxes;
    auto state = WindowSelectionState::existing(cx.window().handle().window_id(), cx.app());
    if (!state) {
        return hitboxes;
    }
    for (const auto& [edge, caret] : state->read(cx.app()).touch_handles_of(m_id)) {
        // For a caret at left 100, top 50 and height 20, both areas span x 78 to 122; Start covers
        // y 38 to 70 and End y 50 to 82.
        ui::Pixels y = edge == SelectionEdge::Start ? caret.top() - ui::px(handle_reach_px) : caret.top();
        ui::Bounds<ui::Pixels> area { { caret.left() - ui::px(handle_half_width_px), y },
                                      { ui::px(handle_half_width_px * 2),
                                        caret.size.height + ui::px(handle_reach_px) } };
        hitboxes.emplace_back(edge, cx.insert_hitbox(area, ui::HitboxBehavior::BlockMouse));
    }
    return hitboxes;
}

// Draws the handles from the current state, but listens on the hitboxes passed in from prepaint.
void TextSelectionHandle::paint_shown_touch_handles(
    const std::vector<std::pair<SelectionEdge, ui::Hitbox>>& handles, ui::Hsla color,
    ui::ElementContext& cx) const {
    auto state = WindowSelectionState::existing(cx.window().handle().window_id(), cx.app());
    if (!state) {
        return;
    }
    for (const auto& [edge, caret] : state->read(cx.app()).touch_handles_of(m_id)) {
        TouchHandle::paint(edge == SelectionEdge::End, caret, color, cx);
    }
    if (handles.empty()) {
        return;
    }
    // The listeners hold the state weakly, so they do not keep it alive and do nothing once it is
    // released.
    ui::WeakEntity<WindowSelectionState> weak = state->downgrade();
    for (const auto& [edge, hitbox] : handles) {
        // Publishes the area for TouchSelection::covers, which has no access to the hitboxes
        // themselves.
        state->update(cx.app(),
                      [&](WindowSelectionState& s, auto&) { s.m_touch.hit_areas.push_back(hitbox.bounds); });
        cx.on_mouse_event<ui::TouchDragEvent>([weak, edge, hitbox](const ui::TouchDragEvent& event,
                                                                   ui::DispatchPhase phase,
                                                                   ui::Window& window, ui::App& app) {
            auto s = weak.upgrade();
            if (phase != ui::DispatchPhase::Bubble || event.phase != ui::TouchPhase::Started ||
                window.is_touch_taken() ||
                !ui::element_window(window).hitbox_contains(hitbox.id, event.position) || !s) {
                return;
            }
            // Areas 44 pixels wide overlap when the carets are close, say 10 pixels apart. Marking
            // the touch as taken lets the first handle that accepts it keep it, since the others
            // test the mark.
            window.mark_touch_taken();
            app.stop_propagation();
            s->update(app, [&](WindowSelectionState& st, WindowSelectionState::Cx& cx) {
                st.begin_edge_drag(edge, window, event.position, cx);
            });
            // Runs after the update above has ended, because it opens updates of its own and calls
            // resolvers that receive the whole app.
            WindowSelectionState::resolve_content_keys(*s, app);
        });
        // The same start for a left mouse press, without the taken mark, which belongs to touches;
        // stopping propagation is what claims the press here.
        cx.on_mouse_event<ui::MouseDownEvent>([weak, edge, hitbox](const ui::MouseDownEvent& event,
                                                                   ui::DispatchPhase phase,
                                                                   ui::Window& window, ui::App& app) {
            auto s = weak.upgrade();
            if (phase != ui::DispatchPhase::Bubble || event.button != ui::MouseButton::Left ||
                !ui::element_window(window).hitbox_contains(hitbox.id, event.position) || !s) {
                return;
            }
            app.stop_propagation();
            s->update(app, [&](WindowSelectionState& st, WindowSelectionState::Cx& cx) {
                st.begin_edge_drag(edge, window, event.position, cx);
            });
            WindowSelectionState::resolve_content_keys(*s, app);
        });
    }
}

} // namespace velloc
