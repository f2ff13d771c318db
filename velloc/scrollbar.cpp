/*
 * Shows overlay scroll bars and turns mouse and touch input on them into scroll offsets. Prepaint
 * must run first: it reads the offset and sizes from the handle, decides whether the bars are
 * shown, advances the animations and leaves one entry in `m_axes` for each axis that can scroll.
 * Paint draws those entries and registers event handlers that hold copies of them. The handlers
 * write the offset to the handle and hover or drag changes to the shared state, then ask for a
 * redraw, and the next prepaint picks both up. Animations store only a start, a duration and end
 * values and are sampled with the current time; timers cover the hide delay and throttled drag
 * redraws.
 */
#include "velloc/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "ui/app.h"
#include "ui/window.h"

namespace velloc {

using ui::Bounds;
using ui::Pixels;
using ui::Point;

namespace {

float seconds(ui::Duration d) {
    return std::chrono::duration<float>(d).count();
}

ui::Duration scaled(ui::Duration d, float factor) {
    return std::chrono::duration_cast<ui::Duration>(
        std::chrono::duration<double>(seconds(d) * double(factor)));
}

// Anything but Vertical reads x, so callers pass a single axis and not Both.
float along(ScrollbarAxis axis, Point<Pixels> p) {
    return axis == ScrollbarAxis::Vertical ? p.y.value : p.x.value;
}

// Left/top inclusive, right/bottom exclusive.
bool inside(Bounds<Pixels> b, Point<Pixels> p) {
    return b.contains(p);
}

// Used when neither the bar nor the theme sets a thickness for the normal track.
constexpr float default_bar_thickness = 16;

} // namespace

// The handle knows only how far it can scroll, so the content size is that distance plus the
// viewport: a 300 high viewport with a maximum offset of 700 has content 1000 high. Prepaint
// subtracts the viewport again to get the scroll range.
ui::Size<Pixels> ScrollHandleSource::content_size() const {
    ui::Size<Pixels> max = m_handle.max_offset();
    ui::Size<Pixels> viewport = m_handle.bounds().size;
    return { max.width + viewport.width, max.height + viewport.height };
}

// The direction is judged over both channels together, so they ease as a pair even if only one of
// them still moves. Showing fades linearly while the slide starts fast and slows down; hiding
// cubes the time for both. Halfway through, a bar being shown from 0 has opacity 0.5 and slide
// 0.875, and one being hidden from 1 still has 0.875 of each.
VisibilityAnimation::Sample VisibilityAnimation::sample(ui::Instant now) const {
    bool showing = opacity.from < opacity.to || slide.from < slide.to;
    bool animating = false;
    auto channel = [&](const Channel& c, bool is_opacity) {
        // A channel with nothing to do leaves before the division by its duration and does not
        // count as animating.
        if (c.from == c.to || c.duration <= ui::Duration::zero()) {
            return c.to;
        }
        float t = seconds(now - c.start) / seconds(c.duration);
        if (t >= 1) {
            return c.to;
        }
        // A start later than `now` gives a negative time, which holds the channel at `from`.
        t = std::max(t, 0.0f);
        animating = true;
        float e = 0;
        if (is_opacity) {
            e = showing ? t : t * t * t;
        } else {
            e = showing ? 1 - (1 - t) * (1 - t) * (1 - t) : t * t * t;
        }
        return c.from + (c.to - c.from) * e;
    };
    float o = channel(opacity, true);
    float s = channel(slide, false);
    return { o, s, animating };
}

// Inverts the thumb position computed in prepaint. With origin 100, inset 4, anchor 10, travel 200
// and a maximum offset of 800, a pointer at 214 gives (214 - 100 - 4 - 10) / 200 = 0.5 and so an
// offset of -400. Pointers beyond either end are clamped to the start or end of the content.
Point<Pixels> ThumbGeometry::drag_offset(ScrollbarAxis axis, Point<Pixels> pointer, Point<Pixels> anchor,
                                         Point<Pixels> current) const {
    // A thumb as long as its track cannot move, and its zero travel must not reach the division.
    if (travel <= 0) {
        return current;
    }
    float ratio =
        std::clamp((along(axis, pointer) - origin - inset - along(axis, anchor)) / travel, 0.0f, 1.0f);
    // Starting from the current offset keeps the other axis where it is.
    Point<Pixels> next = current;
    if (axis == ScrollbarAxis::Vertical) {
        next.y = Pixels(-ratio * max_offset);
    } else {
        next.x = Pixels(-ratio * max_offset);
    }
    return next;
}

// Eases out with a cubic curve: going from 6 to 8, the thickness is already 7.75 at half the
// duration.
float ThicknessTransition::value(ui::Instant now) const {
    if (duration <= ui::Duration::zero()) {
        return to;
    }
    float t = seconds(now - start) / seconds(duration);
    if (t >= 1) {
        return to;
    }
    t = std::max(t, 0.0f);
    return from + (to - from) * (1 - (1 - t) * (1 - t) * (1 - t));
}

bool ThicknessTransition::update(float target, ui::Duration d, ui::Instant now) {
    // The first call and a zero duration jump straight to the target, so a bar does not grow from
    // 0 when it first appears.
    if (!started || d <= ui::Duration::zero()) {
        *this = { now, ui::Duration::zero(), target, target, true };
        return false;
    }
    if (target != to) {
        // The value in progress becomes the new start, which avoids a jump when the target changes
        // midway. It must be read before the fields below are overwritten, because `value` depends
        // on them.
        from = value(now);
        to = target;
        start = now;
        duration = d;
    }
    return value(now) != to && seconds(now - start) < seconds(duration);
}

ScrollbarStateInner ScrollbarStateInner::with_hovered_on_thumb(std::optional<ScrollbarAxis> axis,
                                                               ui::Instant now, float sampled_opacity) const {
    ScrollbarStateInner next = *this;
    next.hovered_thumb_axis = axis;
    // A bar at zero opacity records the hover but does not renew its activity, so the pointer
    // alone does not restart the hide delay here. A drag on either axis counts as shown.
    bool hidden = !dragged_axis && sampled_opacity <= 0;
    if (axis && !hidden) {
        next.last_active_at = now;
    }
    return next;
}

// Callers have already written the new offset, so a skipped redraw loses a frame but no movement.
// If the interval has passed, the window is redrawn at once; otherwise one timer covers the rest
// of it. With an interval of 8 ms and a last redraw 3 ms ago, the timer runs after 5 ms and shows
// whatever offset is current by then.
void ScrollbarState::notify_drag(const std::shared_ptr<ScrollbarStateInner>& inner, ui::Instant now,
                                 ui::Duration interval, ui::Window& window, ui::App& app) {
    // The waiting timer will draw this change too.
    if (inner->notify_pending) {
        return;
    }
    if (now - inner->last_notify_at >= interval) {
        inner->last_notify_at = now;
        window.refresh();
        return;
    }
    inner->notify_pending = true;
    // The timer outlives this call, so it keeps the state alive through the shared pointer, takes
    // a window handle in place of the reference, and remembers which drag it belongs to.
    uint64_t token = inner->drag_token;
    ui::WindowHandle handle = window.handle();
    app.spawn_after(interval - (now - inner->last_notify_at),
                    [inner, token, handle](ui::App& app) {
                        // Starting or ending a drag changes the token, so a timer left from an
                        // earlier drag does nothing and leaves the newer drag's flag alone.
                        if (!inner->notify_pending || inner->drag_token != token) {
                            return;
                        }
                        inner->last_notify_at = app.now();
                        inner->notify_pending = false;
                        (void)handle.update(app, [](ui::Window& w, ui::App&) { w.refresh(); });
                    })
        .detach();
}

Scrollbar::Scrollbar(std::shared_ptr<ScrollbarHandle> handle, ui::ElementId id)
    : m_id(std::move(id)), m_handle(std::move(handle)) {}

// The bar's own styles come before the theme's, and within each the style of the state comes
// before the normal one. A normal color set on the bar therefore also beats the theme's hovered
// color. With no color anywhere, the track is transparent and paint skips it.
ui::Hsla Scrollbar::resolve_track(int track_state, const Theme& theme) const {
    for (const auto* styles : { &track_styles, &theme.scrollbar.track_styles }) {
        if ((*styles)[track_state].track) {
            return *(*styles)[track_state].track;
        }
        if ((*styles)[0].track) {
            return *(*styles)[0].track;
        }
    }
    return ui::transparent_black();
}

Scrollbar::ResolvedThumb Scrollbar::resolve_thumb(int bar_state, const Theme& theme) const {
    // Bar states normal and bar-hovered use the normal thumb style; thumb-hovered the hovered; active the
    // active.
    static constexpr std::array<int, 4> thumb_index { 0, 0, 1, 2 };
    int index = thumb_index[size_t(std::clamp(bar_state, 0, 3))];
    bool raised = bar_state >= 2;
    ResolvedThumb r;
    // These built-in values hold only for fields that no style sets; the remaining defaults come
    // from `ResolvedThumb` itself.
    r.thickness = raised ? 8 : 6;
    ui::Hsla fill = theme.tokens.colors.text;
    fill.a = raised ? 0.55f : 0.35f;
    r.fill = ui::solid_background(fill);
    // Each field is looked up separately in the same order as the track color, so a style may set
    // just some of them. If the bar sets a normal thickness of 10 and the theme a hovered one of
    // 12, the hovered thumb stays at 10, because the bar's normal style is reached first.
    auto pick = [&](auto member, auto& out) {
        for (const auto* styles : { &thumb_styles, &theme.scrollbar.thumb_styles }) {
            if (const auto& v = (*styles)[size_t(index)].*member) {
                out = *v;
                return;
            }
            if (const auto& v = (*styles)[0].*member) {
                out = *v;
                return;
            }
        }
    };
    pick(&ScrollbarThumbStyle::thickness, r.thickness);
    pick(&ScrollbarThumbStyle::inset, r.inset);
    pick(&ScrollbarThumbStyle::radius, r.radius);
    pick(&ScrollbarThumbStyle::min_length, r.min_length);
    pick(&ScrollbarThumbStyle::fill, r.fill);
    return r;
}

// Absolute positioning keeps the element out of the flow, so it takes no room from the content it
// lies over.
ui::LayoutId Scrollbar::request_layout(ui::ElementContext& cx) {
    ui::LayoutStyle style;
    style.position = ui::Position::Absolute;
    style.flex_grow = 1;
    style.flex_shrink = 1;
    style.size = { ui::Length::percent(100), ui::Length::percent(100) };
    return cx.request_layout(style);
}

void Scrollbar::prepaint(Bounds<Pixels> layout_bounds, ui::ElementContext& cx) {
    // Explicit bounds win over the layout bounds, which are used only on request; otherwise the
    // viewport comes from the scroll source.
    m_viewport = bounds ? *bounds : use_layout_bounds ? layout_bounds : m_handle->viewport_bounds();
    ui::Hitbox area {};
    cx.with_content_mask(ui::ContentMask { m_viewport, {} }, [&] { area = cx.insert_hitbox(m_viewport); });
    (void)area;

    // The initializer serves the first frame of this element id. Both channels start with `from`
    // and `to` at 0, so a new bar is hidden until something makes it visible.
    m_state = cx.element_state<ScrollbarStateInner>([&] {
        ScrollbarStateInner s;
        ui::Instant now = cx.now();
        s.last_notify_at = now;
        s.visibility.opacity.start = s.visibility.slide.start = now;
        s.thickness_vertical.start = s.thickness_horizontal.start = now;
        return s;
    });
    // The steps below work on a local copy, which is written back in one go at the end. A change
    // made only to the copy is lost if a return is added before that.
    ScrollbarStateInner state = *m_state;
    ui::Instant now = cx.now();
    Theme theme = Theme::global(cx.app());
    m_mode = show_mode.value_or(theme.scrollbar.show_mode);

    ui::Duration fade_in = theme.scrollbar.fade_in;
    ui::Duration fade_out = theme.scrollbar.fade_out;
    ui::Duration thickness_duration = theme.scrollbar.thickness_duration;
    if (m_mode == ScrollbarShowMode::Always) {
        fade_in = fade_out = ui::Duration::zero();
    }
    if (cx.app().reduce_motion()) {
        fade_in = fade_out = thickness_duration = ui::Duration::zero();
    }
    ui::Duration hide_delay = theme.scrollbar.hide_delay;

    Point<Pixels> offset = m_handle->offset();
    // Scrolling is noticed by comparing offsets between frames, so it does not matter what moved
    // the content. The remembered offset begins at zero, so a bar first shown over content that is
    // already scrolled counts as active.
    if (offset != state.last_offset) {
        state.last_active_at = now;
        state.last_offset = offset;
    }

    bool hovered = state.hovered_axis || state.hovered_thumb_axis;
    VisibilityAnimation::Sample sampled = state.visibility.sample(now);
    bool recently_active = state.last_active_at && now - *state.last_active_at < hide_delay;
    // Hovering brings a bar in only in OnHover mode. In WhileScrolling mode it merely keeps a bar
    // that still has some opacity. A drag or recent activity shows the bar in every mode except
    // Never, which overrides everything just below.
    bool visible = (hovered && m_mode == ScrollbarShowMode::OnHover) ||
                   (hovered && m_mode == ScrollbarShowMode::WhileScrolling && sampled.opacity > 0) ||
                   m_mode == ScrollbarShowMode::Always || state.dragged_axis.has_value() || recently_active;
    if (m_mode == ScrollbarShowMode::Never) {
        visible = false;
    }
    float target = visible ? 1 : 0;
    bool slide_flag = m_mode == ScrollbarShowMode::OnHover && state.hovered_thumb_axis
                          ? theme.scrollbar.slide_in_on_thumb_hover
                          : theme.scrollbar.slide_in;

    ui::Duration d = visible ? fade_in : fade_out;
    // With no time to animate, both channels are pinned to the target, which also drops any
    // animation in progress.
    if (d <= ui::Duration::zero()) {
        state.visibility.opacity = { now, ui::Duration::zero(), target, target };
        state.visibility.slide = { now, ui::Duration::zero(), target, target };
    } else if (target != state.visibility.opacity.to || target != state.visibility.slide.to ||
               slide_flag != state.slide_flag) {
        // Starting from the sampled values lets a half-finished fade turn around without a jump.
        VisibilityAnimation::Sample current = state.visibility.sample(now);
        // With sliding switched off, a bar being shown starts in place and only fades in; a bar
        // being hidden moves on from where it is.
        float slide_start = slide_flag || target == 0 ? current.slide : 1;
        float first = std::abs(target - current.opacity);
        // The duration shrinks with the distance left, taking the longer of the two channels.
        // Showing a bar again from opacity 0.4 and slide 0.7 covers at most 0.6, so it takes 60
        // percent of the fade-in time. If the opacity distance is not a number, the slide alone
        // decides.
        float distance = std::isnan(first) ? std::abs(target - slide_start)
                                           : std::max(first, std::abs(target - slide_start));
        ui::Duration duration = scaled(d, distance);
        state.visibility.opacity = { now, duration, current.opacity, target };
        state.visibility.slide = { now, duration, slide_start, target };
        state.slide_flag = slide_flag;
    }
    // The channels may just have been replaced, so the sample taken for the visibility test is out
    // of date.
    sampled = state.visibility.sample(now);
    if (sampled.animating) {
        cx.request_animation_frame();
    }

    // Nothing else needs to cause a frame when the delay runs out, so a timer asks for one. With a
    // delay of 1000 ms and activity 300 ms ago it runs after 700 ms. If there was new activity in
    // the meantime, the prepaint it causes finds the bar still active and sets another timer for
    // the remainder. The flag keeps it to one timer at a time.
    if (!state.dragged_axis && !hovered && recently_active && !state.hide_timer_pending) {
        state.hide_timer_pending = true;
        std::shared_ptr<ScrollbarStateInner> inner = m_state;
        ui::WindowHandle handle = cx.window().handle();
        cx.app()
            .spawn_after(hide_delay - (now - *state.last_active_at),
                         [inner, handle](ui::App& app) {
                             // Cleared before the redraw, or the prepaint that follows could not
                             // set the next timer.
                             inner->hide_timer_pending = false;
                             (void)handle.update(app, [](ui::Window& w, ui::App&) { w.refresh(); });
                         })
            .detach();
    }

    m_axes.clear();
    std::vector<ScrollbarAxis> bars;
    if (axis != ScrollbarAxis::Vertical) {
        bars.push_back(ScrollbarAxis::Horizontal);
    }
    if (axis != ScrollbarAxis::Horizontal) {
        bars.push_back(ScrollbarAxis::Vertical);
    }
    ui::Size<Pixels> content = content_size ? *content_size : m_handle->content_size();
    float x = m_viewport.origin.x.value, y = m_viewport.origin.y.value;
    float w = m_viewport.size.width.value, h = m_viewport.size.height.value;
    for (ScrollbarAxis bar : bars) {
        bool vertical = bar == ScrollbarAxis::Vertical;
        float b = track_styles[0].thickness.value_or(
            theme.scrollbar.track_styles[0].thickness.value_or(default_bar_thickness));
        float L = vertical ? h : w;
        float C = vertical ? content.height.value : content.width.value;
        float o = vertical ? offset.y.value : offset.x.value;
        // Content that fits gets no entry, hence no track, hitbox or handlers. The negated form
        // also rejects sizes that are not numbers, and past this point `C - L` is positive and can
        // be divided by.
        if (!(C > L)) {
            continue;
        }
        // When the element covers both axes, the horizontal thumb stops short of the corner by one
        // bar thickness so that it does not run under the vertical bar. The track itself keeps the
        // full width.
        float corner = axis == ScrollbarAxis::Both && !vertical ? b : 0;
        Bounds<Pixels> track =
            vertical ? Bounds<Pixels> { { Pixels(x + w - b), Pixels(y) }, { Pixels(b), Pixels(h) } }
                     : Bounds<Pixels> { { Pixels(x), Pixels(y + h - b) }, { Pixels(w), Pixels(b) } };
        int bar_state = state.dragged_axis == bar         ? 3
                        : state.hovered_thumb_axis == bar ? 2
                        : state.hovered_axis == bar       ? 1
                                                          : 0;
        // A dragged bar shares the track style of a hovered thumb, since there are four bar states
        // but three track styles.
        static constexpr std::array<int, 4> track_index { 0, 1, 2, 2 };
        ResolvedThumb thumb = resolve_thumb(bar_state, theme);
        ResolvedThumb active = resolve_thumb(3, theme);
        ThicknessTransition& transition = vertical ? state.thickness_vertical : state.thickness_horizontal;
        if (transition.update(thumb.thickness, thickness_duration, now)) {
            cx.request_animation_frame();
        }
        float thickness_now = transition.value(now);

        // The thumb takes the share of the track that the viewport takes of the content, but at
        // least the minimum length and at most the track. For a viewport of 400, content of 1600,
        // inset 4 and minimum 48, the length is 400 * 400 / 1600 = 100 and the travel 300. At an
        // offset of -600 the ratio is 0.5, so the thumb is drawn at 154 with a length of 92.
        auto geometry = [&](float inset, float min_length) {
            float T = std::max(L - corner, 0.0f);
            float length = std::min(T, std::max(L * L / C, min_length));
            // Limiting the inset to half the length keeps the drawn length from going negative.
            float i = std::clamp(inset, 0.0f, length / 2);
            float travel = T - length;
            float ratio = std::clamp(-o / (C - L), 0.0f, 1.0f);
            float p = ratio * travel + i;
            return std::pair { ThumbGeometry { vertical ? y : x, i, length - 2 * i, travel, C - L }, p };
        };
        auto [normal, position] = geometry(thumb.inset, thumb.min_length);
        // Drags are computed with the active style, since that is how the thumb is drawn once a
        // drag is under way; its inset or minimum length may differ from the current one.
        ThumbGeometry active_geometry = geometry(active.inset, active.min_length).first;
        // Across the bar the inset is the gap to the viewport's edge, so a thumb that grows
        // thicker extends inward.
        float i = thumb.inset;
        auto thumb_rect = [&](float t) {
            return vertical ? Bounds<Pixels> { { Pixels(x + w - i - t), Pixels(y + position) },
                                               { Pixels(t), Pixels(normal.length) } }
                            : Bounds<Pixels> { { Pixels(x + position), Pixels(y + h - i - t) },
                                               { Pixels(normal.length), Pixels(t) } };
        };

        AxisPrepaintState s;
        s.axis = bar;
        s.thumb_fill = thumb.fill;
        s.track_bounds = track;
        s.track_color = resolve_track(track_index[size_t(bar_state)], theme);
        // The area for grabbing uses the full bar thickness and not the drawn one, so a thin thumb
        // is easier to hit and its hit area does not change while the thickness animates.
        s.thumb_hit_bounds = thumb_rect(b);
        s.thumb_bounds = thumb_rect(thickness_now);
        // A theme without rounding gets square thumbs; otherwise the radius is capped at half the
        // shorter side.
        s.radius = theme.tokens.radius.md == 0
                       ? 0
                       : std::min({ s.thumb_bounds.size.width.value / 2, s.thumb_bounds.size.height.value / 2,
                                    thumb.radius });
        s.normal = normal;
        s.active = active_geometry;
        s.bar_thickness = b;
        s.opacity = sampled.opacity;
        s.slide = sampled.slide;
        s.visible_target = visible;
        cx.with_content_mask(ui::ContentMask { track, {} },
                             [&] { s.track_hitbox = cx.insert_hitbox(track); });
        m_axes.push_back(s);
    }
    *m_state = state;
}

void Scrollbar::paint(Bounds<Pixels>, ui::ElementContext& cx) {
    cx.with_content_mask(ui::ContentMask { m_viewport, {} }, [&] {
        // The frame rate is raised to at least 1 to avoid dividing by zero; 120 gives about 8.3 ms
        // between drag redraws.
        ui::Duration interval = std::chrono::duration_cast<ui::Duration>(
            std::chrono::duration<double>(1.0 / double(std::max<uint64_t>(max_fps, 1))));
        for (const AxisPrepaintState& bar : m_axes) {
            float a = bar.opacity;
            // A hidden bar leaves presses to the content below it. One that is about to fade in
            // takes them already at opacity 0, and one fading out takes them until it is gone.
            bool takes_presses = a > 0 || bar.visible_target;
            // The bar moves out past its edge as the slide falls: at 0.25 with a thickness of 16
            // it is shifted by 12, and the content mask cuts off what lies beyond the viewport.
            // Only the drawing moves; the hit areas stay in place.
            float s = (1 - std::clamp(bar.slide, 0.0f, 1.0f)) * bar.bar_thickness;
            Point<Pixels> slide = bar.axis == ScrollbarAxis::Vertical
                                      ? Point<Pixels> { Pixels(s), Pixels(0) }
                                      : Point<Pixels> { Pixels(0), Pixels(s) };
            cx.set_cursor_style(ui::CursorStyle::Arrow, bar.track_hitbox);
            ui::Hsla track = bar.track_color;
            track.a *= a;
            if (!track.is_transparent()) {
                cx.paint_quad(ui::fill({ bar.track_bounds.origin + slide, bar.track_bounds.size }, track));
            }
            ui::Background fill = bar.thumb_fill;
            // Solid and gradient colors are all scaled, so the thumb fades whichever kind of
            // background it uses.
            fill.solid.a *= a;
            fill.gradient.from.color.a *= a;
            fill.gradient.to.color.a *= a;
            if (!fill.is_transparent()) {
                ui::Quad quad { { bar.thumb_bounds.origin + slide, bar.thumb_bounds.size }, fill };
                quad.corner_radii = ui::Corners<Pixels>::all(Pixels(bar.radius));
                cx.paint_quad(quad);
            }

            std::shared_ptr<ScrollbarStateInner> state = m_state;
            std::shared_ptr<ScrollbarHandle> handle = m_handle;
            Bounds<Pixels> viewport = m_viewport;
            ScrollbarShowMode mode = m_mode;
            AxisPrepaintState axis_state = bar;

            // This handler does not scroll. It looks whether the offset has changed by the time
            // the event bubbles here, and if so renews the activity and redraws so that the bar
            // appears.
            cx.on_mouse_event<ui::ScrollWheelEvent>([state, handle, viewport](const ui::ScrollWheelEvent& e,
                                                                              ui::DispatchPhase phase,
                                                                              ui::Window& w, ui::App& app) {
                if (phase != ui::DispatchPhase::Bubble || !inside(viewport, e.position)) {
                    return;
                }
                Point<Pixels> offset = handle->offset();
                if (offset != state->last_offset) {
                    state->last_active_at = app.now();
                    state->last_offset = offset;
                    w.refresh();
                }
            });

            // The anchor is the distance from the thumb's drawn start to the pointer. For a track
            // at 0 and a thumb drawn at 154, a press at 160 gives an anchor of 6, and with inset 4
            // and travel 300 the drag formula returns (160 - 4 - 6) / 300 = 0.5, the ratio the
            // thumb already had. Grabbing it therefore does not move the content as long as the
            // active style has the same inset and length.
            auto begin_drag = [state, handle, axis_state](Point<Pixels> position, ui::App& app) {
                Point<Pixels> anchor {};
                Pixels along_anchor = axis_state.axis == ScrollbarAxis::Vertical
                                          ? position.y - axis_state.thumb_hit_bounds.origin.y
                                          : position.x - axis_state.thumb_hit_bounds.origin.x;
                (axis_state.axis == ScrollbarAxis::Vertical ? anchor.y : anchor.x) = along_anchor;
                state->drag_anchor = anchor;
                handle->start_drag();
                state->last_notify_at = app.now();
                // A new token together with the cleared flag cuts off a redraw timer left from
                // before, and lets this drag set its own.
                state->drag_token += 1;
                state->notify_pending = false;
                state->dragged_axis = axis_state.axis;
                handle->set_offset(
                    axis_state.active.drag_offset(axis_state.axis, position, anchor, handle->offset()));
            };
            auto end_drag = [state, handle](ui::App& app) {
                handle->end_drag();
                // The hide delay counts from the release and not from the last movement.
                state->last_active_at = app.now();
                state->drag_token += 1;
                state->notify_pending = false;
                state->dragged_axis.reset();
            };

            cx.on_mouse_event<ui::TouchDragEvent>(
                [state, handle, axis_state, begin_drag, end_drag, interval, takes_presses](
                    const ui::TouchDragEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& app) {
                    if (phase != ui::DispatchPhase::Bubble) {
                        return;
                    }
                    if (e.phase == ui::TouchPhase::Started) {
                        // The thumb must lie under the point where the finger first touched, not
                        // where it is when the gesture is recognized.
                        if (!takes_presses || !inside(axis_state.thumb_hit_bounds, e.start_position)) {
                            return;
                        }
                        begin_drag(e.start_position, app);
                        // The drag was anchored at the starting point, so this applies the
                        // distance the finger has covered since then.
                        handle->set_offset(axis_state.active.drag_offset(
                            axis_state.axis, e.position, state->drag_anchor, handle->offset()));
                        app.stop_propagation();
                        w.refresh();
                        return;
                    }
                    // Both bars receive the event, and only the one being dragged may act on it.
                    if (state->dragged_axis != axis_state.axis) {
                        return;
                    }
                    if (e.phase == ui::TouchPhase::Moved) {
                        handle->set_offset(axis_state.active.drag_offset(
                            axis_state.axis, e.position, state->drag_anchor, handle->offset()));
                        ScrollbarState::notify_drag(state, app.now(), interval, w, app);
                        app.stop_propagation();
                        return;
                    }
                    // Any phase other than start and move ends the drag. The pending timer is
                    // cancelled with it, so the last position needs the direct redraw below.
                    end_drag(app);
                    app.stop_propagation();
                    w.refresh();
                });

            if (takes_presses) {
                cx.on_mouse_event<ui::MouseDownEvent>([state, handle, axis_state,
                                                       begin_drag](const ui::MouseDownEvent& e,
                                                                   ui::DispatchPhase phase, ui::Window& w,
                                                                   ui::App& app) {
                    if (phase != ui::DispatchPhase::Bubble || !inside(axis_state.track_bounds, e.position)) {
                        return;
                    }
                    app.stop_propagation();
                    if (inside(axis_state.thumb_hit_bounds, e.position)) {
                        begin_drag(e.position, app);
                    } else {
                        // A press on the track beside the thumb centers the thumb on the pointer:
                        // a drawn length of 92 gives an anchor of 46. Near the ends the offset is
                        // clamped, and no drag begins.
                        Point<Pixels> anchor {};
                        Pixels half = Pixels(axis_state.normal.length / 2);
                        (axis_state.axis == ScrollbarAxis::Vertical ? anchor.y : anchor.x) = half;
                        handle->set_offset(axis_state.normal.drag_offset(axis_state.axis, e.position, anchor,
                                                                         handle->offset()));
                    }
                    w.refresh();
                });
            }

            cx.on_mouse_event<ui::MouseMoveEvent>([state, handle, axis_state, mode, takes_presses, interval](
                                                      const ui::MouseMoveEvent& e, ui::DispatchPhase phase,
                                                      ui::Window& w, ui::App& app) {
                // The button is tested too, so a move without the left button held does not
                // scroll.
                bool dragging =
                    state->dragged_axis == axis_state.axis && e.pressed_button == ui::MouseButton::Left;
                // During a drag the move is handled in the capture phase, ahead of the elements
                // under the pointer, so the drag goes on when the pointer leaves the bar. Hovering
                // waits for the bubble phase.
                if (phase == ui::DispatchPhase::Capture && !dragging) {
                    return;
                }
                ui::Instant now = app.now();
                // Kept to find out below whether the hover changed, so that ordinary moves across
                // the window cause no redraw.
                ScrollbarStateInner before = *state;
                if (phase == ui::DispatchPhase::Bubble || !dragging) {
                    bool in_track = inside(axis_state.track_bounds, e.position);
                    // In OnHover mode even an invisible track notices the pointer, which is what
                    // makes the bar appear; in the other modes the bar has to take presses
                    // already.
                    if (in_track && (takes_presses || mode == ScrollbarShowMode::OnHover)) {
                        state->last_active_at = now;
                        state->hovered_axis = axis_state.axis;
                    } else if (state->hovered_axis == axis_state.axis) {
                        // Leaving the bar renews the activity, so the hide delay runs from this
                        // moment.
                        state->last_active_at = now;
                        state->hovered_axis.reset();
                    }
                    if ((mode == ScrollbarShowMode::OnHover || takes_presses) &&
                        inside(axis_state.thumb_hit_bounds, e.position)) {
                        // Only entering the thumb goes through the state copy; staying on it
                        // changes nothing.
                        if (state->hovered_thumb_axis != axis_state.axis) {
                            *state = state->with_hovered_on_thumb(axis_state.axis, now, axis_state.opacity);
                        }
                    } else if (state->hovered_thumb_axis == axis_state.axis) {
                        state->hovered_thumb_axis.reset();
                    }
                }
                bool hover_changed = before.hovered_axis != state->hovered_axis ||
                                     before.hovered_thumb_axis != state->hovered_thumb_axis;
                if (dragging) {
                    app.stop_propagation();
                    Point<Pixels> current = handle->offset();
                    Point<Pixels> next = axis_state.active.drag_offset(axis_state.axis, e.position,
                                                                       state->drag_anchor, current);
                    // At either end of the track the clamped offset stays the same, so pulling
                    // further neither writes to the handle nor redraws.
                    bool moved = next != current;
                    if (moved) {
                        handle->set_offset(next);
                    }
                    if (moved || hover_changed) {
                        ScrollbarState::notify_drag(state, now, interval, w, app);
                    }
                } else if (hover_changed) {
                    w.refresh();
                }
            });

            cx.on_mouse_event<ui::MouseUpEvent>(
                [state, handle, axis_state, end_drag](const ui::MouseUpEvent& e, ui::DispatchPhase phase,
                                                      ui::Window& w, ui::App& app) {
                    if (phase != ui::DispatchPhase::Bubble || state->dragged_axis != axis_state.axis) {
                        return;
                    }
                    // Applies the release position once more, in case the pointer moved after the
                    // last move event. The position is not checked against the bar, since a drag
                    // may end elsewhere in the window.
                    handle->set_offset(axis_state.active.drag_offset(axis_state.axis, e.position,
                                                                     state->drag_anchor, handle->offset()));
                    end_drag(app);
                    w.refresh();
                });
        }
    });
}

} // namespace velloc
