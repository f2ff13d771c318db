/*
 * Splits toast handling into a clock-driven model and a drawing that is rebuilt for each render.
 * The host pushes toasts into the manager, calls `advance` with the current time and acts on the
 * ids and payloads it returns. For drawing, it builds a stack from the current toasts, oldest
 * first, and renders it once, since rendering consumes the builder. What must last between
 * renders, the measured sizes and the hover and focus flags, lives in a state object that the host
 * passes to each new stack.
 */
#pragma once

// Transient notification cards in a corner of a window. `ToastManager` keeps the toasts and
// their phases (entering, shown, leaving) against time; the host advances it from a timer.
// `ToastStack` draws one corner's toasts as a collapsed stack (the newest in front, older ones
// peeking out behind, narrower and fading) that expands into a list while hovered or focused,
// every position on springs. `Toast` is one card's container.

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/elements/div.h"
#include "ui/focus.h"
#include "ui/task.h"

namespace velloc {

enum class ToastPhase : uint8_t { Entering, Shown, Leaving };

// `push` fills this by position, so the order of the fields must match its braced list.
template<typename Id, typename Payload> struct ManagedToast {
    // Time spent entering or leaving; it is reset at each phase change and not advanced while
    // shown.
    ui::Duration elapsed {};
    ui::Instant last_tick {};
    // Display time left, counted down only in the Shown phase. Without a value the toast does not
    // time out.
    std::optional<ui::Duration> remaining;
    Id id;
    Payload payload;
    ToastPhase phase { ToastPhase::Entering };
};

// `leaving` lists only toasts whose time ran out in this call; one sent away by `dismiss` first
// appears in `removed`. Removed payloads are handed over to the caller.
template<typename Id, typename Payload> struct AdvanceResult {
    std::vector<Id> shown;
    std::vector<Id> leaving;
    std::vector<std::pair<Id, Payload>> removed;
    bool changed { false };
};

template<typename Id, typename Payload> class ToastManager {
public:
    ToastManager(ui::Duration enter, ui::Duration exit) : m_enter(enter), m_exit(exit) {}

    // Appends a toast that starts entering now; without `display` it stays until dismissed.
    void push(Id id, Payload payload, ui::Instant now, std::optional<ui::Duration> display) {
        m_toasts.push_back(
            { ui::Duration::zero(), now, display, std::move(id), std::move(payload), ToastPhase::Entering });
    }

    // Moves a toast through at most one phase change per call, and time beyond the change is
    // dropped. With a 200 ms entry and a 1000 ms display, a first call after 5000 ms only makes
    // the toast shown, with the full 1000 ms still to run. Pausing holds the display countdown but
    // not entering or leaving.
    AdvanceResult<Id, Payload> advance(ui::Instant now, bool paused) {
        AdvanceResult<Id, Payload> result;
        for (auto& t : m_toasts) {
            // A `now` earlier than the last tick counts as no time passed.
            ui::Duration delta = std::max(now - t.last_tick, ui::Duration::zero());
            // Updated even while paused, so that the paused time is not charged to the toast in
            // one piece on resuming.
            t.last_tick = now;
            switch (t.phase) {
            case ToastPhase::Entering:
                t.elapsed += delta;
                if (t.elapsed >= m_enter) {
                    t.phase = ToastPhase::Shown;
                    t.elapsed = ui::Duration::zero();
                    result.shown.push_back(t.id);
                }
                break;
            case ToastPhase::Shown:
                if (paused || !t.remaining) {
                    break;
                }
                *t.remaining = std::max(*t.remaining - delta, ui::Duration::zero());
                // The subtraction above is clamped at zero, so an exact comparison catches an
                // overshoot as well.
                if (*t.remaining == ui::Duration::zero()) {
                    t.phase = ToastPhase::Leaving;
                    t.elapsed = ui::Duration::zero();
                    result.leaving.push_back(t.id);
                }
                break;
            case ToastPhase::Leaving:
                t.elapsed += delta;
                break;
            }
        }
        // Erasing waits for a second pass because it would invalidate the iterators of the loop
        // above. With an exit time of zero, a toast that has just timed out is removed in the same
        // call.
        for (auto it = m_toasts.begin(); it != m_toasts.end();) {
            if (it->phase == ToastPhase::Leaving && it->elapsed >= m_exit) {
                result.removed.emplace_back(std::move(it->id), std::move(it->payload));
                it = m_toasts.erase(it);
            } else {
                ++it;
            }
        }
        result.changed = !result.shown.empty() || !result.leaving.empty() || !result.removed.empty();
        return result;
    }

    // Returns the oldest match, or null when there is none. The pointer refers into the deque, so
    // do not keep it across an `advance` that removes toasts.
    const Payload* get(const Id& id) const {
        for (const auto& t : m_toasts) {
            if (t.id == id) {
                return &t.payload;
            }
        }
        return nullptr;
    }

    // Works on entering and shown toasts alike. The toast stays in the list until `advance` has
    // seen the exit time pass, and its tick is reset so that this time starts now. False means the
    // id is unknown or already leaving.
    bool dismiss(const Id& id, ui::Instant now) {
        for (auto& t : m_toasts) {
            if (t.id == id) {
                if (t.phase == ToastPhase::Leaving) {
                    return false;
                }
                t.phase = ToastPhase::Leaving;
                t.elapsed = ui::Duration::zero();
                t.last_tick = now;
                return true;
            }
        }
        return false;
    }

    const std::deque<ManagedToast<Id, Payload>>& toasts() const { return m_toasts; }
    bool is_empty() const { return m_toasts.empty(); }

private:
    std::deque<ManagedToast<Id, Payload>> m_toasts;
    ui::Duration m_enter;
    ui::Duration m_exit;
};

struct ToastStackState {
    // Last measured height in pixels by toast key; rendering drops the keys no longer in the
    // stack.
    std::map<std::string, float> heights;
    // Measured width of the whole stack, 0 before the first measurement.
    float width { 0 };
    bool hovered { false };
    bool focused { false };
};

enum class ToastCorner : uint8_t { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight };

// The stack's geometry for item heights `h` (oldest first).
struct ToastStackLayout {
    float expanded_height { 0 };
    float collapsed_height { 0 };
    // Both offset lists are indexed like `h` and measured from the top of the stack.
    std::vector<float> expanded_offsets;
    std::vector<float> collapsed_offsets;
};
ToastStackLayout toast_stack_layout(const std::vector<float>& h, float peek, float gap, bool upwards);

class ToastStack {
public:
    ToastStack(std::string id, std::shared_ptr<ToastStackState> state);

    // Add the oldest first: the last item added is the front card. The key ties a toast to its
    // stored height and its springs, so it must be unique and stay the same between renders.
    ToastStack&& item(std::string key, ui::AnyElement element) && {
        m_items.emplace_back(std::move(key), std::move(element));
        return std::move(*this);
    }
    ToastStack&& focus_handle(ui::FocusHandle handle) && {
        m_focus = std::move(handle);
        return std::move(*this);
    }
    ToastStack&& anchor(ToastCorner corner) && {
        m_anchor = corner;
        return std::move(*this);
    }
    ui::StyleRefinement& style() { return m_style; }

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;

    ui::Duration motion_duration { std::chrono::milliseconds(400) };
    // How many cards show while collapsed; 0 is treated as 1.
    uint64_t visible_count { 3 };
    float peek { 14 };
    float gap { 14 };
    // Share of the stack's width that a card loses for each step behind the front one.
    float scale_step { 0.05f };

private:
    std::string m_id;
    std::shared_ptr<ToastStackState> m_state;
    std::vector<std::pair<std::string, ui::AnyElement>> m_items;
    std::optional<ui::FocusHandle> m_focus;
    ToastCorner m_anchor { ToastCorner::TopRight };
    ui::StyleRefinement m_style;
};

// One card: an identified container with the alert role.
inline ui::Div toast(std::string id) {
    return ui::div()
        .id(ui::ElementId(std::move(id)))
        .role(ui::Role::Alert)
        .aria_subrole("AXApplicationAlert");
}

} // namespace velloc
