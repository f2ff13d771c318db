/*
 * Runs the tooltip's show and hide timing and draws the current one. A request either waits in
 * `m_waiting` for its delay or, when a tooltip is already up, replaces `m_current` at once.
 * Delayed tasks carry the generation they were started with and do nothing if a newer one has
 * begun. Rendering only reads this state and passes the renderer a transition that tells an
 * appearance from a move.
 */
#include "velloc/tooltip.h"

#include "ui/elements/deferred.h"

namespace velloc {

namespace {

// Above dialogs and sheets.
constexpr int32_t tooltip_priority = 200;
constexpr float tooltip_margin_px = 4;

} // namespace

TooltipOverlay TooltipOverlay::render_with(TooltipRenderer renderer) && {
    m_renderer = std::move(renderer);
    return std::move(*this);
}

// Suppose a hide is requested at 0 ms. A show at 200 ms finds the old tooltip still up and moves
// it at once; a show at 400 ms finds it gone and appears at 900 ms.
void TooltipOverlay::request_show(TooltipRequest request, ui::Window&, ui::Context<TooltipOverlay>& cx) {
    // Being disabled stops new requests only: a tooltip already up stays, and a hide already
    // pending still runs.
    if (!m_enabled) {
        return;
    }
    m_hide_task.reset();
    if (!m_current && !m_hide_pending) {
        // Asking again while still waiting starts the delay afresh with the new request.
        uint64_t generation = ++m_generation;
        m_waiting = request;
        m_show_task = cx.spawn_after(tooltip_show_delay,
                                     [generation](TooltipOverlay& self, ui::Context<TooltipOverlay>& cx) {
                                         if (self.m_generation != generation || !self.m_waiting) {
                                             return;
                                         }
                                         self.m_current = std::move(self.m_waiting);
                                         self.m_waiting.reset();
                                         self.m_kind = TooltipTransition::Kind::Appear;
                                         self.m_switched = false;
                                         ++self.m_show_count;
                                         cx.notify();
                                     });
        return;
    }
    // Read before `m_current` is overwritten, as is the old anchor, which becomes the start of the
    // move.
    bool was_shown = m_current.has_value();
    m_kind = was_shown ? TooltipTransition::Kind::Move : TooltipTransition::Kind::Appear;
    if (was_shown) {
        m_previous_anchor = m_current->anchor;
    }
    m_current = std::move(request);
    m_show_task.reset();
    m_waiting.reset();
    // Shown again within the grace: the hide that was pending is off.
    m_hide_pending = false;
    m_switched = m_switched || was_shown;
    ++m_show_count;
    cx.notify();
}

void TooltipOverlay::request_hide(ui::Window&, ui::Context<TooltipOverlay>& cx) {
    // A request still waiting is dropped at once; the grace period applies only to a tooltip that
    // is up.
    m_show_task.reset();
    m_waiting.reset();
    if (!m_current) {
        return;
    }
    // Another hide request during the grace replaces the task and restarts the 300 ms.
    uint64_t generation = ++m_generation;
    m_hide_pending = true;
    m_hide_task = cx.spawn_after(tooltip_hide_delay,
                                 [generation](TooltipOverlay& self, ui::Context<TooltipOverlay>& cx) {
                                     if (self.m_generation != generation) {
                                         return;
                                     }
                                     self.m_current.reset();
                                     self.m_kind = TooltipTransition::Kind::Appear;
                                     self.m_hide_pending = false;
                                     cx.notify();
                                 });
}

// Closes without the grace period and drops both tasks.
void TooltipOverlay::hide(ui::Context<TooltipOverlay>& cx) {
    // Has to be worked out before the fields are cleared; it limits the notification to calls that
    // had something to undo.
    bool undo =
        m_current || m_kind == TooltipTransition::Kind::Move || m_hide_pending || m_show_task || m_hide_task;
    m_current.reset();
    m_waiting.reset();
    m_kind = TooltipTransition::Kind::Appear;
    m_hide_pending = false;
    m_switched = false;
    m_show_task.reset();
    m_hide_task.reset();
    if (undo) {
        cx.notify();
    }
}

ui::AnyElement TooltipOverlay::render(ui::Window& window, ui::Context<TooltipOverlay>& cx) {
    if (!m_current) {
        return ui::into_any_element(ui::div());
    }
    ui::AnyElement view = (*m_current->content)(window, cx);
    TooltipTransition transition;
    // The count goes up with each tooltip put up, so a renderer can tell a new show from a redraw
    // of the same one.
    transition.key = m_show_count;
    transition.to = m_current->anchor;
    if (m_switched && m_kind == TooltipTransition::Kind::Move) {
        transition.kind = TooltipTransition::Kind::Move;
        transition.from = m_previous_anchor;
    }
    // Without a renderer the content is drawn in a plain div and the transition is ignored.
    ui::AnyElement element = m_renderer ? m_renderer(std::move(view), transition, window, cx)
                                        : ui::into_any_element(ui::div().child(std::move(view)));
    return ui::into_any_element(
        ui::deferred(Positioner::rect(m_current->anchor, m_current->side, Align::Center)
                         .margin(tooltip_margin_px)
                         .child(std::move(element)))
            .with_priority(tooltip_priority));
}

} // namespace velloc
