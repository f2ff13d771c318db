#pragma once

// The overlay scrollbar of every scrolling surface: one or two bars over the right and bottom
// edges of a scroll area that fade in while it scrolls or is hovered, widen the thumb under
// the pointer and let the user drag the thumb, click the track or drag with a finger. It never
// owns the scroll position: it reads and writes it through a `ScrollbarHandle`. Put the
// element as the last child of the scroll area's relatively positioned parent; it covers it.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/elements/scroll_handle.h"
#include "velloc/theme.h"

namespace velloc {

// A scroll source. Offsets are 0 at the start and negative when scrolled.
class ScrollbarHandle {
public:
    virtual ~ScrollbarHandle() = default;
    // In window coordinates.
    virtual ui::Bounds<ui::Pixels> viewport_bounds() const = 0;
    virtual ui::Point<ui::Pixels> offset() const = 0;
    virtual void set_offset(ui::Point<ui::Pixels> offset) = 0;
    virtual ui::Size<ui::Pixels> content_size() const = 0;
    virtual void start_drag() {}
    virtual void end_drag() {}
};

// A plain scroll container's handle as a scroll source.
class ScrollHandleSource final : public ScrollbarHandle {
public:
    explicit ScrollHandleSource(ui::ScrollHandle handle) : m_handle(std::move(handle)) {}
    ui::Bounds<ui::Pixels> viewport_bounds() const override { return m_handle.bounds(); }
    ui::Point<ui::Pixels> offset() const override { return m_handle.offset(); }
    void set_offset(ui::Point<ui::Pixels> offset) override { m_handle.set_offset(offset); }
    ui::Size<ui::Pixels> content_size() const override;
    const ui::ScrollHandle& scroll_handle() const { return m_handle; }

private:
    ui::ScrollHandle m_handle;
};

inline std::shared_ptr<ScrollbarHandle> scrollbar_handle(const ui::ScrollHandle& handle) {
    return std::make_shared<ScrollHandleSource>(handle);
}

enum class ScrollbarAxis : uint8_t { Vertical, Horizontal, Both };

// Opacity multiplies the alpha of everything a bar paints; slide is 1 in place, 0 slid out.
struct VisibilityAnimation {
    struct Channel {
        ui::Instant start {};
        ui::Duration duration {};
        float from { 0 };
        float to { 0 };
    };
    struct Sample {
        float opacity { 0 };
        float slide { 0 };
        bool animating { false };
    };
    Channel opacity;
    Channel slide;

    Sample sample(ui::Instant now) const;
};

struct ThumbGeometry {
    float origin { 0 };
    float inset { 0 };
    float length { 0 };
    float travel { 0 };
    float max_offset { 0 };

    // The offset that puts the thumb's `anchor` under `pointer` on `axis` (vertical or horizontal).
    ui::Point<ui::Pixels> drag_offset(ScrollbarAxis axis, ui::Point<ui::Pixels> pointer,
                                      ui::Point<ui::Pixels> anchor, ui::Point<ui::Pixels> current) const;
};

struct ThicknessTransition {
    ui::Instant start {};
    ui::Duration duration {};
    float from { 0 };
    float to { 0 };
    bool started { false };

    float value(ui::Instant now) const;
    // Moves toward `target`; returns whether it is still in progress.
    bool update(float target, ui::Duration duration, ui::Instant now);
};

// The scrollbar's memory between frames, read and written whole by each step.
struct ScrollbarStateInner {
    ui::Instant last_notify_at {};
    VisibilityAnimation visibility {};
    bool slide_flag { false };
    ThicknessTransition thickness_vertical {};
    ThicknessTransition thickness_horizontal {};
    std::optional<ui::Instant> last_active_at;
    ui::Point<ui::Pixels> drag_anchor {};
    ui::Point<ui::Pixels> last_offset {};
    uint64_t drag_token { 0 };
    bool notify_pending { false };
    bool hide_timer_pending { false };
    std::optional<ScrollbarAxis> hovered_axis;
    std::optional<ScrollbarAxis> hovered_thumb_axis;
    std::optional<ScrollbarAxis> dragged_axis;

    // A copy with `hovered_thumb_axis` = axis; activity renews while that bar shows or drags.
    ScrollbarStateInner with_hovered_on_thumb(std::optional<ScrollbarAxis> axis, ui::Instant now,
                                              float sampled_opacity) const;
};

struct ScrollbarState {
    std::shared_ptr<ScrollbarStateInner> inner;
    // The throttled drag redraw: at most one redraw per `interval`.
    static void notify_drag(const std::shared_ptr<ScrollbarStateInner>& inner, ui::Instant now,
                            ui::Duration interval, ui::Window& window, ui::App& app);
};

class Scrollbar final : public ui::Element {
public:
    Scrollbar(std::shared_ptr<ScrollbarHandle> handle, ui::ElementId id);

    std::array<ScrollbarTrackStyle, 3> track_styles {};
    std::array<ScrollbarThumbStyle, 3> thumb_styles {};
    uint64_t max_fps { 120 };
    std::optional<ui::Size<ui::Pixels>> content_size;
    std::optional<ui::Bounds<ui::Pixels>> bounds;
    bool use_layout_bounds { false };
    ScrollbarAxis axis { ScrollbarAxis::Both };
    std::optional<ScrollbarShowMode> show_mode;

    Scrollbar&& with_axis(ScrollbarAxis a) && {
        axis = a;
        return std::move(*this);
    }
    Scrollbar&& with_show_mode(ScrollbarShowMode mode) && {
        show_mode = mode;
        return std::move(*this);
    }

    // The resolved thumb style for a bar state (0 normal, 1 bar hovered, 2 thumb hovered, 3 active).
    struct ResolvedThumb {
        float thickness { 6 };
        float inset { 4 };
        float radius { 0 };
        float min_length { 48 };
        ui::Background fill {};
    };
    ResolvedThumb resolve_thumb(int bar_state, const Theme& theme) const;

    const ui::ElementId* element_id() const override { return &m_id; }
    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

    struct AxisPrepaintState {
        ScrollbarAxis axis { ScrollbarAxis::Vertical };
        ui::Background thumb_fill {};
        ui::Hitbox track_hitbox {};
        ui::Bounds<ui::Pixels> track_bounds {};
        ui::Hsla track_color {};
        ui::Bounds<ui::Pixels> thumb_hit_bounds {};
        ui::Bounds<ui::Pixels> thumb_bounds {};
        float radius { 0 };
        ThumbGeometry normal {};
        ThumbGeometry active {};
        float bar_thickness { 16 };
        float opacity { 0 };
        float slide { 0 };
        bool visible_target { false };
    };

private:
    ui::Hsla resolve_track(int track_state, const Theme& theme) const;

    ui::ElementId m_id;
    std::shared_ptr<ScrollbarHandle> m_handle;
    // Prepaint results.
    std::vector<AxisPrepaintState> m_axes;
    ui::Bounds<ui::Pixels> m_viewport {};
    std::shared_ptr<ScrollbarStateInner> m_state;
    ScrollbarShowMode m_mode { ScrollbarShowMode::WhileScrolling };
};

} // namespace velloc
