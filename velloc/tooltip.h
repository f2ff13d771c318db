#pragma once

// One tooltip at a time per window. Widgets ask the overlay to show a tooltip for an anchor
// rectangle and to hide it again; the overlay waits 500 ms before the first tooltip shows and
// keeps it 300 ms after a hide request, so that moving from one element to the next within
// that grace switches at once (a move). It draws above the window's content, placed by a
// `Positioner`, through a replaceable renderer. Tooltips never take keyboard focus.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/context.h"
#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "ui/task.h"
#include "velloc/positioner.h"

namespace velloc {

inline constexpr ui::Duration tooltip_show_delay = std::chrono::milliseconds(500);
inline constexpr ui::Duration tooltip_hide_delay = std::chrono::milliseconds(300);

struct TooltipRequest {
    std::shared_ptr<const std::function<ui::AnyElement(ui::Window&, ui::App&)>> content;
    ui::Bounds<ui::Pixels> anchor {};
    std::optional<Side> side;
};

struct TooltipTransition {
    enum class Kind { Appear, Move };
    Kind kind { Kind::Appear };
    uint64_t key { 0 };
    ui::Bounds<ui::Pixels> from {};
    ui::Bounds<ui::Pixels> to {};
};

using TooltipRenderer =
    std::function<ui::AnyElement(ui::AnyElement view, const TooltipTransition&, ui::Window&, ui::App&)>;

class TooltipOverlay {
public:
    TooltipOverlay() = default;

    TooltipOverlay render_with(TooltipRenderer renderer) &&;

    void request_show(TooltipRequest request, ui::Window& window, ui::Context<TooltipOverlay>& cx);
    void request_hide(ui::Window& window, ui::Context<TooltipOverlay>& cx);
    void hide(ui::Context<TooltipOverlay>& cx);

    const std::optional<TooltipRequest>& current() const { return m_current; }
    // The request waiting for its delay, if any.
    const std::optional<TooltipRequest>& waiting() const { return m_waiting; }
    bool is_enabled() const { return m_enabled; }
    void set_enabled(bool enabled) { m_enabled = enabled; }
    bool is_hide_pending() const { return m_hide_pending; }
    uint64_t show_count() const { return m_show_count; }

    ui::AnyElement render(ui::Window& window, ui::Context<TooltipOverlay>& cx);

private:
    std::optional<ui::Task<void>> m_show_task;
    std::optional<ui::Task<void>> m_hide_task;
    std::optional<TooltipRequest> m_current;
    std::optional<TooltipRequest> m_waiting;
    TooltipRenderer m_renderer;
    uint64_t m_generation { 0 };
    uint64_t m_show_count { 0 };
    TooltipTransition::Kind m_kind { TooltipTransition::Kind::Appear };
    ui::Bounds<ui::Pixels> m_previous_anchor {};
    bool m_enabled { true };
    bool m_hide_pending { false };
    bool m_switched { false };
};

// The bubble element: a styled container.
class Tooltip {
public:
    explicit Tooltip(ui::Div container) : m_container(std::move(container)) {}
    ui::AnyElement into_element() && { return ui::into_any_element(std::move(m_container)); }

private:
    ui::Div m_container;
};

} // namespace velloc
