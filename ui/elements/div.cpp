/*
 * Lays out, prepaints and paints a box with children, and connects it to the pointer, the
 * keyboard, the wheel and assistive tools. Layout resolves the style and fetches press and scroll
 * state; prepaint inserts the hitbox and settles the scroll offset; paint applies the hover,
 * active and drag-over styles, registers listeners and draws. Each step reads members the earlier
 * ones filled, so the order is fixed. The listeners share the press and scroll state, so what an
 * event changes is seen by the next frame when an id or a tracked handle keeps that state alive.
 */
#include "ui/elements/div.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// With a rem of 16, 0.5 rem gives 8 px. Auto gives zero, and so does a fraction when the caller
// passes no reference, as `border_widths` does.
Pixels resolve(Length length, float rem, Pixels reference = {}) {
    switch (length.kind) {
    case Length::Kind::Px:
        return Pixels(length.value);
    case Length::Kind::Rem:
        return Pixels(length.value * rem);
    case Length::Kind::Fraction:
        return reference * length.value;
    case Length::Kind::Auto:
        break;
    }
    return {};
}

Edges<Pixels> border_widths(const Style& style, float rem) {
    const auto& b = style.layout.border;
    return { resolve(b.top, rem), resolve(b.right, rem), resolve(b.bottom, rem), resolve(b.left, rem) };
}

bool has_border(const Edges<Pixels>& e) {
    return e.top.value > 0 || e.right.value > 0 || e.bottom.value > 0 || e.left.value > 0;
}

// Radii no larger than half the shorter side, as the renderer and CSS expect.
Corners<Pixels> clamp_radii(Corners<Pixels> radii, Bounds<Pixels> bounds) {
    // A 100 by 40 box limits each corner to 20, so a very large radius turns it into a pill.
    Pixels limit = std::min(bounds.size.width, bounds.size.height) / 2.0f;
    auto clamp = [&](Pixels r) { return std::min(r, limit); };
    return { clamp(radii.top_left), clamp(radii.top_right), clamp(radii.bottom_right),
             clamp(radii.bottom_left) };
}

// Wheel lines scroll this many line heights.
constexpr float lines_per_notch = 1;

// What a div that no builder made interactive reads.
const Interactivity no_interactivity;

// Follows a press on a div: the press itself, which moves the focus there; the drag it may turn
// into; and the click its release makes. One listener for the three events, registered once a
// frame per pressable div.
struct PressListener {
    std::optional<FocusHandle> focus;
    // Without it the div only takes the focus.
    std::shared_ptr<InteractiveState> state;
    std::shared_ptr<const std::vector<ClickListener>> clicks;
    Interactivity::DragStart drag;
    ElementWindow* ew { nullptr };
    // The hitbox of the frame that registered this listener; hover is asked for it when the event
    // arrives, not when the div paints.
    uint32_t id { 0 };
    Bounds<Pixels> bounds;

    void operator()(const PlatformInput& input, DispatchPhase phase, Window& w, App& app) const {
        if (const auto* down = std::get_if<MouseDownEvent>(&input)) {
            press(*down, phase, w);
        } else if (const auto* move = std::get_if<MouseMoveEvent>(&input)) {
            if (state && drag) {
                start_drag(*move, phase, w, app);
            }
        } else if (const auto* up = std::get_if<MouseUpEvent>(&input)) {
            if (state) {
                release(*up, phase, w, app);
            }
        }
    }

    // Starts a click, the active style and maybe a drag, then moves the focus here, in the order
    // two bubbling listeners would.
    void press(const MouseDownEvent& e, DispatchPhase phase, Window& w) const {
        if (phase != DispatchPhase::Bubble || !ew->is_hovered(id)) {
            return;
        }
        // The stored event is what `start_drag` measures from and what `release` needs to make a
        // click. The refresh lets the next paint show the active style.
        if (state && e.button == MouseButton::Left) {
            state->pending_down = e;
            state->pressed = true;
            w.refresh();
        }
        if (focus && !w.default_prevented()) {
            w.focus(*focus);
            // Enclosing elements that track focus leave it here.
            w.prevent_default();
        }
    }

    // Needs a press that began on this div and no drag already under way. The distance is a
    // straight line: a move of 3 px across and 4 px down counts as 5 against `drag_threshold`.
    void start_drag(const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& app) const {
        if (phase != DispatchPhase::Bubble || !state->pending_down || has_active_drag(app)) {
            return;
        }
        Point<Pixels> delta = e.position - state->pending_down->position;
        if (std::hypot(delta.x.value, delta.y.value) < drag_threshold) {
            return;
        }
        // Where in the box the press landed, taken from the press and not from the current
        // position: a press at x = 110 in a box starting at x = 100 gives 10, however far the
        // pointer has moved since.
        Point<Pixels> offset = state->pending_down->position - bounds.origin;
        // With the pending press gone, the release that ends the drag finds nothing to pair with
        // and makes no click.
        state->pending_down.reset();
        state->pressed = false;
        ActiveDrag active;
        active.cursor_offset = offset;
        active.window = w.handle().window_id();
        // The source works on the local value first; it becomes the app's active drag after the
        // callback returns, so `has_active_drag` does not yet report it inside the callback.
        drag(active, w, app);
        app.default_global<DragState>().active = std::move(active);
        w.refresh();
    }

    void release(const MouseUpEvent& e, DispatchPhase phase, Window& w, App& app) const {
        if (phase == DispatchPhase::Capture) {
            // Any release ends the press, wherever it happens.
            if (state->pressed) {
                state->pressed = false;
                w.refresh();
            }
            return;
        }
        // Taken out before the checks, so one press makes at most one click, and a release that
        // fails them leaves nothing behind for a later one.
        std::optional<MouseDownEvent> down = std::exchange(state->pending_down, std::nullopt);
        if (!down || e.button != MouseButton::Left || !ew->is_hovered(id) || !clicks) {
            return;
        }
        ClickEvent click { *down, e, std::nullopt };
        for (const ClickListener& listener : *clicks) {
            listener(click, w, app);
        }
    }
};

} // namespace

// Reading goes through here so that a plain div allocates nothing; `interactivity()` would create
// the box. Code that moves something out uses `m_interactivity` directly.
const Interactivity& Div::interaction() const {
    return m_interactivity ? *m_interactivity : no_interactivity;
}

LayoutId Div::request_layout(ElementContext& cx) {
    m_style.emplace();
    m_refinement.apply_to(*m_style);
    const Interactivity& in = interaction();
    // With an id the press state is kept between frames, so a press seen by one frame's listener
    // and a release seen by a later one meet in the same object. Without an id each layout starts
    // from a fresh state.
    if (in.id && in.has_press_state()) {
        m_state = cx.element_state<InteractiveState>([] { return InteractiveState {}; });
    } else if (in.has_press_state()) {
        m_state = std::make_shared<InteractiveState>();
    }
    bool scrolls =
        m_style->layout.overflow.x == Overflow::Scroll || m_style->layout.overflow.y == Overflow::Scroll;
    if (scrolls) {
        // A tracked handle comes before the id, so whoever holds the handle reads and sets the
        // very offset used here. With neither, the offset starts from its default at each layout.
        if (in.scroll_handle) {
            m_scroll = std::shared_ptr<ScrollHandle::State>(in.scroll_handle->state_ptr());
        } else if (in.id) {
            m_scroll = cx.element_state<ScrollHandle::State>([] { return ScrollHandle::State {}; });
        } else {
            m_scroll = std::make_shared<ScrollHandle::State>();
        }
    }
    return cx.with_text_style(*m_style, [&] {
        // One buffer per thread, used as a stack by nested divs. Each call appends above `base`
        // and cuts back to it before returning. If 3 ids are already there, two children take
        // places 3 and 4 and the span covers just those two.
        thread_local std::vector<LayoutId> ids;
        size_t base = ids.size();
        for (AnyElement& child : m_children) {
            // The child is laid out before its id is pushed: a nested div uses the same buffer
            // meanwhile and may make it reallocate. For the same reason `base` is an index and the
            // span is built after the loop.
            LayoutId id = child.request_layout(cx);
            ids.push_back(id);
        }
        m_layout_id = cx.request_layout(m_style->layout, std::span(ids.data() + base, ids.size() - base));
        ids.resize(base);
        return m_layout_id;
    });
}

std::optional<ContentMask> Div::overflow_mask(Bounds<Pixels> bounds, float rem) const {
    const auto& overflow = m_style->layout.overflow;
    if (overflow.x == Overflow::Visible && overflow.y == Overflow::Visible) {
        return std::nullopt;
    }
    // Clip to the padding box; an axis left visible reaches far out.
    Edges<Pixels> border = border_widths(*m_style, rem);
    // A box 200 px wide at x = 10 with 2 px borders clips from x = 12 over a width of 196.
    Bounds<Pixels> clip { { bounds.origin.x + border.left, bounds.origin.y + border.top },
                          { bounds.size.width - border.left - border.right,
                            bounds.size.height - border.top - border.bottom } };
    constexpr float far = 1e7f;
    if (overflow.x == Overflow::Visible) {
        clip.origin.x = Pixels(-far);
        clip.size.width = Pixels(2 * far);
    }
    if (overflow.y == Overflow::Visible) {
        clip.origin.y = Pixels(-far);
        clip.size.height = Pixels(2 * far);
    }
    return ContentMask { clip, {} };
}

void Div::prepaint(Bounds<Pixels> bounds, ElementContext& cx) {
    // No hitbox is inserted and the children are not prepainted. `paint` returns on the same test,
    // so it does not reach children that skipped this step.
    if (m_style->layout.display == LayoutDisplay::None) {
        return;
    }
    const Interactivity& in = interaction();
    // A scroll container with only an id still takes the wheel.
    if (m_style->visibility == Visibility::Visible && (in.needs_hitbox() || m_scroll)) {
        // When both flags are set, `block_mouse` wins.
        HitboxBehavior behavior = in.block_mouse                 ? HitboxBehavior::BlockMouse
                                  : in.block_mouse_except_scroll ? HitboxBehavior::BlockMouseExceptScroll
                                                                 : HitboxBehavior::Normal;
        m_hitbox = cx.insert_hitbox(bounds, behavior);
        if (m_style->cursor) {
            cx.set_cursor_style(*m_style->cursor, *m_hitbox);
        }
    } else if (m_style->cursor && m_style->visibility == Visibility::Visible) {
        // A cursor style is attached to a hitbox, so a div with a cursor and nothing else to
        // listen for still needs one.
        m_hitbox = cx.insert_hitbox(bounds);
        cx.set_cursor_style(*m_style->cursor, *m_hitbox);
    }

    if (m_scroll) {
        LayoutEngine& engine = cx.layout_engine();
        ScrollHandle::State& scroll = *m_scroll;
        Size<Pixels> max = engine.max_scroll_offset(m_layout_id);
        // An axis that does not scroll gets a zero range, which pins its offset to 0 in the clamp
        // below and makes the wheel listener ignore it.
        if (m_style->layout.overflow.x != Overflow::Scroll) {
            max.width = {};
        }
        if (m_style->layout.overflow.y != Overflow::Scroll) {
            max.height = {};
        }
        scroll.max_offset = max;
        scroll.bounds = bounds;
        // Offsets run from -max to 0, and scrolling down makes y more negative. For an item from
        // 300 to 340 in a box 200 high at offset 0, the bottom sticks out, so y becomes 200 - 340
        // = -140. An item already in view changes nothing.
        if (scroll.pending_item && *scroll.pending_item < m_children.size()) {
            // Children's boxes relative to the container, unscrolled.
            if (auto id = m_children[*scroll.pending_item].layout_id()) {
                Bounds<Pixels> item = engine.layout(*id).bounds;
                Point<Pixels> offset = scroll.offset;
                if (item.top() + offset.y < Pixels()) {
                    offset.y = -item.top();
                } else if (item.bottom() + offset.y > bounds.size.height) {
                    offset.y = bounds.size.height - item.bottom();
                }
                if (item.left() + offset.x < Pixels()) {
                    offset.x = -item.left();
                } else if (item.right() + offset.x > bounds.size.width) {
                    offset.x = bounds.size.width - item.right();
                }
                scroll.offset = offset;
            }
        }
        // Dropped even if the index was past the last child or the child had no layout id, so a
        // request lasts for one prepaint.
        scroll.pending_item.reset();
        // Applied on every prepaint, not just after a scroll: when the content shrinks, an old
        // offset is pulled back into the new range.
        scroll.offset.x = std::clamp(scroll.offset.x, -max.width, Pixels());
        scroll.offset.y = std::clamp(scroll.offset.y, -max.height, Pixels());
        // The children are placed with this copy. A later change to `scroll.offset`, by the reveal
        // below or by the wheel, shows in the next frame.
        m_scroll_offset = scroll.offset;
    }

    auto prepaint_children = [&] {
        cx.with_text_style(*m_style, [&] {
            cx.with_content_mask(overflow_mask(bounds, cx.rem_size().value), [&] {
                cx.with_absolute_element_offset(bounds.origin + m_scroll_offset, [&] {
                    for (AnyElement& child : m_children) {
                        child.prepaint(cx);
                    }
                });
            });
        });
    };
    if (!m_scroll) {
        prepaint_children();
    } else if (auto target = cx.collect_autoscroll(prepaint_children)) {
        // A child asked to be shown: scroll to it from the next frame on.
        ScrollHandle::State& scroll = *m_scroll;
        Point<Pixels> offset = offset_to_reveal(bounds, *target, scroll.offset);
        offset.x = std::clamp(offset.x, -scroll.max_offset.width, Pixels());
        offset.y = std::clamp(offset.y, -scroll.max_offset.height, Pixels());
        // Refreshing without a change would ask for a new frame every frame for as long as the
        // child keeps asking to be shown.
        if (offset != scroll.offset) {
            scroll.offset = offset;
            cx.window().refresh();
        }
    }
    if (m_scroll) {
        // Rebuilt from empty on each prepaint, so entry i belongs to child i of the current frame.
        m_scroll->child_bounds.clear();
        for (AnyElement& child : m_children) {
            m_scroll->child_bounds.push_back(child.bounds());
        }
    }
}

namespace {

// As CSS stacks them: outer shadows, the background, inset shadows, then the border, so that an
// opaque background never hides an inset shadow.
void paint_box(ElementContext& cx, const Style& s, Bounds<Pixels> bounds, Corners<Pixels> radii,
               const Edges<Pixels>& border) {
    // Without an inset shadow one quad carries both the background and the border. An inset shadow
    // has to land between the two, so the code further down splits them into two quads.
    bool inset = std::ranges::any_of(s.box_shadow, &BoxShadow::inset);
    if (!inset) {
        if (!s.box_shadow.empty()) {
            cx.paint_shadows(bounds, radii, s.box_shadow);
        }
        if (!s.background.is_transparent() || has_border(border)) {
            cx.paint_quad(Quad { bounds, s.background, radii, border, s.border_color });
        }
        return;
    }
    std::vector<BoxShadow> outer;
    std::vector<BoxShadow> inner;
    for (const BoxShadow& shadow : s.box_shadow) {
        (shadow.inset ? inner : outer).push_back(shadow);
    }
    if (!outer.empty()) {
        cx.paint_shadows(bounds, radii, outer);
    }
    if (!s.background.is_transparent()) {
        cx.paint_quad(Quad { bounds, s.background, radii, {}, {} });
    }
    cx.paint_shadows(bounds, radii, inner);
    if (has_border(border)) {
        cx.paint_quad(Quad { bounds, Background {}, radii, border, s.border_color });
    }
}

} // namespace

void Div::paint(Bounds<Pixels> bounds, ElementContext& cx) {
    if (m_style->layout.display == LayoutDisplay::None || m_style->visibility == Visibility::Hidden) {
        return;
    }
    const Interactivity& in = interaction();
    bool hovered = m_hitbox && cx.is_hovered(*m_hitbox);
    // A copy only when a state style applies.
    std::optional<Style> refined;
    // The first call copies the base style and later ones add to the same copy, so where they set
    // the same property drag-over beats active, and active beats hover. This comes after layout:
    // the bounds and the places of the children stay as they were.
    auto refine = [&](const StyleRefinement& refinement) {
        if (!refined) {
            refined = *m_style;
        }
        refinement.apply_to(*refined);
    };
    if (hovered && in.hover_style) {
        refine(*in.hover_style);
    }
    if (in.active_style && m_state && m_state->pressed) {
        refine(*in.active_style);
    }
    if (hovered && !in.drag_over_styles.empty()) {
        if (ActiveDrag* drag = active_drag(cx.app())) {
            for (const auto& [type, refinement] : in.drag_over_styles) {
                if (type == drag->type) {
                    refine(refinement);
                }
            }
        }
    }
    const Style& s = refined ? *refined : *m_style;

    // From here on `in.click` is empty, so the code below tests `clicks`, which is null when the
    // div has no click listener.
    if (!m_clicks && !in.click.empty()) {
        m_clicks = std::make_shared<const std::vector<ClickListener>>(std::move(m_interactivity->click));
    }
    const ClickListeners& clicks = m_clicks;

    bool dispatch_node = in.key_context || in.focus || !in.dispatch.empty();
    DispatchTree& tree = cx.dispatch_tree();
    // The node stays open while the children paint, so that theirs nest inside it. There must be
    // no return between here and the matching `pop_node` at the end; the same goes for the
    // accessibility node.
    if (dispatch_node) {
        tree.push_node();
        if (in.key_context) {
            tree.set_key_context(*in.key_context);
        }
        if (in.focus) {
            tree.set_focus_handle(*in.focus);
        }
        for (auto& registration : in.dispatch) {
            registration(tree);
        }
        if (in.focus && clicks) {
            register_keyboard_click(tree, bounds, clicks);
        }
    }

    // `register_keyboard_click` reads the role, so it runs above, before the accessibility data is
    // moved out.
    const bool accessible = in.accessibility.has_value();
    if (accessible) {
        // A div paints once a frame: the tree takes what the builders set.
        Accessibility info = std::move(*m_interactivity->accessibility);
        bool has_default = std::ranges::any_of(
            info.actions, [](const auto& entry) { return entry.first == AccessibilityAction::Default; });
        // A default action set by the builders takes precedence. Otherwise assistive tools
        // activate the div through the same listeners as a pointer click.
        if (!has_default && clicks) {
            info.actions.emplace_back(AccessibilityAction::Default, [clicks, bounds](Window& w, App& app) {
                ClickEvent click = ClickEvent::from_keyboard(bounds, {});
                for (const ClickListener& listener : *clicks) {
                    listener(click, w, app);
                }
            });
        }
        cx.accessibility_tree().push(std::move(info), bounds);
    }

    // Without a hitbox nothing can be tested for hover, so no pointer or wheel listener is
    // registered, whatever the builders set.
    if (m_hitbox) {
        register_listeners(cx, bounds, clicks);
    }
    if (in.window_hit_area) {
        std::optional<ContentMask> mask = cx.content_mask();
        // Reports just the part the content mask lets through: an area 40 px high whose upper 10
        // px are scrolled out of a container counts as 30 px.
        cx.window().add_window_region(mask ? bounds.intersect(mask->bounds) : bounds, *in.window_hit_area);
    }

    float rem = cx.rem_size().value;
    // Uses the refined style rather than `m_style`, so text settings from a hover or active style
    // reach the children too.
    cx.with_text_style(s, [&] {
        cx.paint_layer(s.opacity, [&] {
            Corners<Pixels> radii = clamp_radii(s.corner_radii, bounds);
            Edges<Pixels> border = border_widths(s, rem);
            // Out of sight, the box alone is skipped. Children are painted regardless, since with
            // visible overflow they may lie outside these bounds.
            if (cx.is_visible(bounds)) {
                paint_box(cx, s, bounds, radii, border);
            }
            cx.with_content_mask(overflow_mask(bounds, rem), [&] {
                for (AnyElement& child : m_children) {
                    child.paint(cx);
                }
            });
        });
    });

    if (accessible) {
        cx.accessibility_tree().pop();
    }
    if (dispatch_node) {
        tree.pop_node();
    }
}

// Call it with a focus handle set and a non-null click list: the handle is dereferenced here and
// the list inside the listener. `paint` checks both.
void Div::register_keyboard_click(DispatchTree& tree, Bounds<Pixels> bounds, const ClickListeners& clicks) {
    const Interactivity& in = interaction();
    // A focused button takes enter and space before the key bindings (the capture phase ends on
    // the focused element), as on every desktop: a dialog's "enter" binding must not confirm
    // while the focus is on its Cancel. Other clickable elements come after the bindings, so a
    // binding of enter or space on the way wins.
    bool is_button = in.accessibility && in.accessibility->role == Role::Button;
    DispatchPhase click_phase = is_button ? DispatchPhase::Capture : DispatchPhase::Bubble;
    tree.on_key_down([focus = *in.focus, clicks, bounds,
                      click_phase](const KeyDownEvent& e, DispatchPhase phase, Window& w, App& app) {
        const Keystroke& k = e.keystroke;
        // A held key clicks once, not on every repeat, and a combination such as ctrl-enter is
        // left to others. The focus test keeps the div from clicking when the key is meant for a
        // focused element inside it.
        if (phase != click_phase || e.is_held || k.modifiers.any() || !w.is_focused(focus) ||
            (k.key != "enter" && k.key != "space")) {
            return;
        }
        // Stopped before the listeners run, so the same enter or space does not go on to trigger a
        // binding as well.
        app.stop_propagation();
        ClickEvent click = ClickEvent::from_keyboard(bounds, k.key);
        for (const ClickListener& listener : *clicks) {
            listener(click, w, app);
        }
    });
}

// Requires `m_hitbox`, which `paint` tests. The listeners registered here capture shared state,
// the hitbox id and the window pointer by value, not `this`: they run on later events, when this
// div may already have been replaced.
void Div::register_listeners(ElementContext& cx, Bounds<Pixels> bounds, const ClickListeners& clicks) {
    const Interactivity& in = interaction();
    const Hitbox hitbox = *m_hitbox;
    ElementWindow* ew = &cx.element_window();
    uint32_t id = hitbox.id;
    for (auto& listener : in.mouse) {
        listener(cx, hitbox, bounds);
    }

    if (in.focus || m_state) {
        cx.on_any_mouse_event(
            PressListener { in.focus, m_state, clicks,
                            m_state ? std::move(m_interactivity->drag_source) : Interactivity::DragStart {},
                            ew, id, bounds });
    }

    if (m_state) {
        std::shared_ptr<InteractiveState> state = m_state;
        if (!in.aux_click.empty()) {
            register_aux_click(cx, state, id);
        }
        if (!in.long_press.empty()) {
            cx.on_mouse_event<LongPressEvent>(
                [state, ew, id, listeners = in.long_press](const LongPressEvent& e, DispatchPhase phase,
                                                           Window& w, App& app) {
                    if (phase != DispatchPhase::Bubble) {
                        return;
                    }
                    // Decided once, at the beginning: later phases of the gesture are delivered
                    // even if the pointer has left the div, and a gesture that began elsewhere is
                    // ignored throughout.
                    if (e.phase == LongPressPhase::Began) {
                        state->long_pressed = ew->is_hovered(id);
                    }
                    if (!state->long_pressed) {
                        return;
                    }
                    // The flag is cleared before the listeners are called, but this event has
                    // already passed the test, so they still hear of the end or the cancellation.
                    if (e.phase == LongPressPhase::Ended || e.phase == LongPressPhase::Cancelled) {
                        state->long_pressed = false;
                    }
                    for (const LongPressListener& listener : listeners) {
                        listener(e, w, app);
                    }
                });
        }
        if (!in.touch_drag.empty()) {
            cx.on_mouse_event<TouchDragEvent>(
                [state, ew, id, listeners = in.touch_drag](const TouchDragEvent& e, DispatchPhase phase,
                                                           Window& w, App& app) {
                    if (phase != DispatchPhase::Bubble) {
                        return;
                    }
                    if (e.phase == TouchPhase::Started) {
                        // The drag belongs to the element the finger landed on.
                        state->touch_dragged = ew->hitbox_contains(id, e.start_position);
                    }
                    if (!state->touch_dragged) {
                        return;
                    }
                    // As with the long press, the closing event is still delivered after the flag
                    // is cleared, so listeners can finish or undo what they began.
                    if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) {
                        state->touch_dragged = false;
                    }
                    for (const TouchDragListener& listener : listeners) {
                        listener(e, w, app);
                    }
                });
        }
    }

    if (m_scroll) {
        std::shared_ptr<ScrollHandle::State> scroll = m_scroll;
        // Read before `paint` enters this div's own text style, so it is the line height of the
        // surrounding text.
        Pixels line_height = cx.text_style().resolved_line_height();
        cx.on_mouse_event<ScrollWheelEvent>([scroll, ew, id, line_height](const ScrollWheelEvent& e,
                                                                          DispatchPhase phase, Window& w,
                                                                          App& app) {
            if (phase != DispatchPhase::Bubble || !ew->should_handle_scroll(id)) {
                return;
            }
            // A delta in lines is turned into pixels: 3 lines at a line height of 20 px scroll 60
            // px. Any other unit is taken as pixels already.
            float unit = e.delta.unit == ScrollUnit::Lines ? line_height.value * lines_per_notch : 1.0f;
            Point<Pixels> delta { Pixels(e.delta.x * unit), Pixels(e.delta.y * unit) };
            bool can_x = scroll->max_offset.width.value > 0 && delta.x.value != 0;
            bool can_y = scroll->max_offset.height.value > 0 && delta.y.value != 0;
            // With no range or no movement on either axis the event passes on untouched, so an
            // outer container can scroll instead.
            if (!can_x && !can_y) {
                return;
            }
            Point<Pixels> before = scroll->offset;
            if (can_x) {
                scroll->offset.x =
                    std::clamp(scroll->offset.x + delta.x, -scroll->max_offset.width, Pixels());
            }
            if (can_y) {
                scroll->offset.y =
                    std::clamp(scroll->offset.y + delta.y, -scroll->max_offset.height, Pixels());
            }
            if (scroll->offset != before) {
                w.refresh();
            }
            // A delta the range cut short passes on, so an outer container or an over-scroll
            // wrapper takes the rest.
            bool cut_x = can_x && scroll->offset.x != before.x + delta.x;
            bool cut_y = can_y && scroll->offset.y != before.y + delta.y;
            // Take a range of 100, an offset of -90 and a delta of -30: the clamp gives -100 where
            // -120 was wanted, so the axis is cut and the event goes on. From -50 the result is
            // -80, nothing is cut, and the event stops here.
            if (!cut_x && !cut_y) {
                app.stop_propagation();
            }
        });
    }
}

// Makes clicks of the buttons other than the left one. The press is kept in the shared state,
// apart from the left button's `pending_down`, so the two kinds of press do not disturb each
// other.
void Div::register_aux_click(ElementContext& cx, const std::shared_ptr<InteractiveState>& state,
                             uint32_t id) {
    const Interactivity& in = interaction();
    ElementWindow* ew = &cx.element_window();
    cx.on_mouse_event<MouseDownEvent>(
        [state, ew, id](const MouseDownEvent& e, DispatchPhase phase, Window&, App&) {
            if (phase == DispatchPhase::Bubble && e.button != MouseButton::Left && ew->is_hovered(id)) {
                state->pending_aux_down = e;
            }
        });
    cx.on_mouse_event<MouseUpEvent>([state, ew, id, listeners = in.aux_click](
                                        const MouseUpEvent& e, DispatchPhase phase, Window& w, App& app) {
        // Releasing a different button leaves the pending press waiting for its own release.
        if (phase != DispatchPhase::Bubble || !state->pending_aux_down ||
            state->pending_aux_down->button != e.button) {
            return;
        }
        // Taken out before the hover test, so letting go outside the div cancels the click for
        // good.
        MouseDownEvent down = *std::exchange(state->pending_aux_down, std::nullopt);
        if (!ew->is_hovered(id)) {
            return;
        }
        ClickEvent click { down, e, std::nullopt };
        for (const ClickListener& listener : listeners) {
            listener(click, w, app);
        }
    });
}

} // namespace ui
