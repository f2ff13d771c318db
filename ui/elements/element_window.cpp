/*
 * Builds and draws one frame of a window's elements, and answers hover and scroll questions from
 * the hitboxes that frame left behind. Setting a root view installs a frame builder that calls
 * draw(), which runs layout, prepaint and paint in that order. Prepaint collects hitboxes and
 * cursors in "next" lists; these are swapped in before paint, so hover already matches the frame
 * being painted. Overlays deferred during prepaint wait in a queue and are painted after the main
 * tree, with the drag preview last. The state lives in the window's element-layer slot, created on
 * first use.
 */
#include <algorithm>

#include "base/scope_exit.h"
#include "ui/elements/drag.h"
#include "ui/elements/element_context.h"
#include "ui/elements/view.h"

namespace ui {

namespace {

// Owns the text system the app's windows share; an app global.
struct TextSystemGlobal {
    std::shared_ptr<TextSystem> system;
};

// What a window keeps in its element-layer slot.
struct ElementLayerSlot final : Window::ElementLayer {
    std::unique_ptr<ElementWindow> state;
    std::optional<AnyView> root;
    // Points at a context on draw()'s stack, so it is set only while draw() runs.
    ElementContext* current { nullptr };
};

ElementLayerSlot& slot(Window& window) {
    if (!window.element_layer()) {
        auto created = std::make_unique<ElementLayerSlot>();
        created->state = std::make_unique<ElementWindow>(window);
        window.set_element_layer(std::move(created));
    }
    // The element layer is the only one that sets it.
    return static_cast<ElementLayerSlot&>(*window.element_layer());
}

constexpr int32_t drag_preview_priority = 1 << 30;

} // namespace

TextSystem& text_system(App& app) {
    TextSystemGlobal& global = app.default_global<TextSystemGlobal>();
    if (!global.system) {
        global.system = std::make_shared<TextSystem>();
    }
    return *global.system;
}

ElementWindow& element_window(Window& window) {
    return *slot(window).state;
}

ElementContext& current_element_context(Window& window) {
    ElementContext* cx = slot(window).current;
    if (!cx) {
        base::fatal("element state is only reachable while the window builds a frame");
    }
    return *cx;
}

void set_root_view(Window& window, AnyView view) {
    window.set_root_view(view.entity());
    slot(window).root = std::move(view);
    // Captures nothing and finds the slot anew each frame, so replacing the root needs no link to
    // the old view.
    window.set_frame_builder([](Window& w, App& app) {
        ElementLayerSlot& s = slot(w);
        if (s.root) {
            // A copy, so that code replacing s.root during the frame does not pull the view out
            // from under draw().
            AnyView root = *s.root;
            s.state->draw(root, app);
        }
    });
    window.refresh();
}

void stop_active_drag(App& app) {
    DragState* state = app.try_global<DragState>();
    // Does nothing without an active drag: the deferred call after a release finds the drag
    // already ended by on_drop and asks for no redraw.
    if (state && state->active) {
        state->active.reset();
        app.refresh_windows();
    }
}

std::optional<Bounds<Pixels>> active_drag_preview_bounds(App& app) {
    ActiveDrag* drag = active_drag(app);
    return drag ? drag->preview_bounds : std::nullopt;
}

ElementWindow::ElementWindow(Window& window) : m_window(window) {}

bool ElementWindow::is_hovered(uint32_t hitbox_id) const {
    return std::find(m_hovered.begin(), m_hovered.end(), hitbox_id) != m_hovered.end();
}

// Walks from the last hitbox inserted to the first, so the topmost comes first. A blocking hitbox
// is itself included and then ends the walk. With 1 plain, 2 BlockMouseExceptScroll and 3 plain
// all under the point, the result is {3, 2}, or {3, 2, 1} for scrolling.
std::vector<uint32_t> ElementWindow::hitboxes_at(Point<Pixels> position, bool for_scroll) const {
    std::vector<uint32_t> ids;
    for (auto it = m_hitboxes.rbegin(); it != m_hitboxes.rend(); ++it) {
        if (it->bounds.contains(position)) {
            ids.push_back(it->id);
            if (it->behavior == HitboxBehavior::BlockMouse ||
                (!for_scroll && it->behavior == HitboxBehavior::BlockMouseExceptScroll)) {
                break;
            }
        }
    }
    return ids;
}

bool ElementWindow::should_handle_scroll(uint32_t hitbox_id) const {
    return std::find(m_scroll_hovered.begin(), m_scroll_hovered.end(), hitbox_id) != m_scroll_hovered.end();
}

// Tests a given position afresh instead of using the stored hover list. It is false when a
// blocking hitbox above covers the point, even if the bounds contain it.
bool ElementWindow::hitbox_contains(uint32_t hitbox_id, Point<Pixels> position) const {
    std::vector<uint32_t> ids = hitboxes_at(position);
    return std::find(ids.begin(), ids.end(), hitbox_id) != ids.end();
}

void ElementWindow::hit_test(Point<Pixels> position) {
    m_hovered = hitboxes_at(position);
    m_scroll_hovered = hitboxes_at(position, true);
    update_cursor();
}

// The topmost hovered hitbox that has a cursor decides; those without one are passed over. The
// reverse search lets the last cursor set on a hitbox win.
void ElementWindow::update_cursor() {
    m_cursor = CursorStyle::Arrow;
    for (uint32_t id : m_hovered) {
        auto found =
            std::find_if(m_cursors.rbegin(), m_cursors.rend(), [&](const auto& c) { return c.first == id; });
        if (found != m_cursors.rend()) {
            m_cursor = found->second;
            break;
        }
    }
    // The platform is told only about changes, as this runs on every positioned event and twice
    // per frame.
    if (m_shown_cursor != m_cursor) {
        m_shown_cursor = m_cursor;
        m_window.platform_window().set_cursor_style(m_cursor);
    }
}

void ElementWindow::draw(AnyView& root, App& app) {
    Window& window = m_window;
    ElementContext cx(window, app, *this);
    ElementLayerSlot& s = slot(window);
    s.current = &cx;
    // Runs on every way out of draw(), so the slot never keeps a pointer to the dead context.
    base::ScopeExit clear([&s] { s.current = nullptr; });

    // Only the "next" lists are cleared here. m_hitboxes and m_cursors keep the previous frame's
    // values until the swap before paint.
    m_layout.clear();
    m_layout.set_rem_size(window.rem_size());
    m_scene.clear();
    m_next_hitboxes.clear();
    m_next_cursors.clear();
    m_deferred.clear();
    m_deferred_paints.clear();
    m_next_accessibility.clear();
    m_autoscroll.reset();

    DispatchTree& tree = window.next_frame().dispatch_tree;
    // The frame's root dispatch node, held open until the pop near the end so that nodes pushed
    // meanwhile nest beneath it.
    tree.push_node();
    // Escape ends a drag before anything else sees the key.
    tree.on_key_down([](const KeyDownEvent& event, DispatchPhase phase, Window&, App& app) {
        if (phase == DispatchPhase::Capture && event.keystroke.key == "escape" && has_active_drag(app)) {
            stop_active_drag(app);
            app.stop_propagation();
        }
    });
    // The first listener: hover follows the pointer over this frame's hitboxes, and a release
    // ends the drag once every listener has seen it.
    ElementWindow* self = this;
    window.on_mouse_event([self](const PlatformInput& input, DispatchPhase phase, Window& w, App& app) {
        if (phase != DispatchPhase::Capture) {
            return;
        }
        std::optional<Point<Pixels>> position;
        std::visit(
            [&](const auto& e) {
                // Events without a position, such as key or modifier changes, leave the hover as
                // it was.
                if constexpr (requires { e.position; }) {
                    position = e.position;
                }
            },
            input);
        if (position) {
            std::vector<uint32_t> before = self->m_hovered;
            self->hit_test(*position);
            if (before != self->m_hovered) {
                w.refresh();
            }
        }
        if (has_active_drag(app)) {
            // Each move redraws during a drag, even over the same hitboxes, because the preview
            // follows the pointer.
            if (std::holds_alternative<MouseMoveEvent>(input)) {
                w.refresh();
            } else if (std::holds_alternative<MouseUpEvent>(input)) {
                // Ending the drag at once, still in the capture phase, would leave on_drop's
                // bubble listener without a payload.
                app.defer([](App& app) { stop_active_drag(app); });
            }
        }
    });

    // Must live until paint is done: deferred draws keep plain pointers to elements inside this
    // tree.
    AnyElement element = root.into_element();
    cx.set_phase(ElementContext::Phase::Layout);
    Size<Pixels> viewport = window.viewport_size();
    LayoutId root_id = element.request_layout(cx);
    m_layout.compute_layout(
        root_id, { AvailableSpace::definite(viewport.width), AvailableSpace::definite(viewport.height) });

    cx.set_phase(ElementContext::Phase::Prepaint);
    element.prepaint_at({}, cx);
    // Deferred draws may defer more; lowest priority first, in insertion order.
    std::vector<DeferredDraw>& deferred = m_deferred_paints;
    while (!m_deferred.empty()) {
        // Taking the whole queue lets prepaint append to m_deferred without disturbing this loop.
        // Priorities apply within a batch: 2, 0, 2 becomes 0, 2, 2, while an overlay deferred by
        // one of these waits for the next batch, whatever its priority.
        std::vector<DeferredDraw> batch = std::exchange(m_deferred, {});
        std::stable_sort(batch.begin(), batch.end(),
                         [](const auto& a, const auto& b) { return a.priority < b.priority; });
        for (DeferredDraw& draw : batch) {
            // Brings back the id path and text style from where the overlay was declared, as the
            // main tree's walk is over.
            cx.set_global_id(draw.ids);
            cx.m_text_styles.push_back(draw.text_style);
            // Overlays escape the clips of the place they were declared in: their hitboxes
            // and paint see the whole window (their own clips still apply inside them).
            cx.m_mask.reset();
            if (draw.at_origin) {
                draw.element->prepaint_at(draw.absolute_origin, cx);
            } else {
                cx.with_absolute_element_offset(draw.offset, [&] { draw.element->prepaint(cx); });
            }
            cx.m_text_styles.pop_back();
            deferred.push_back(std::move(draw));
        }
    }
    cx.set_global_id({});
    cx.m_mask.reset();

    // The drag preview, on top of everything under the pointer; it takes no hover.
    AnyElement preview;
    ActiveDrag* drag = active_drag(app);
    if (drag && drag->window == window.handle().window_id() && drag->view) {
        preview = drag->view->into_element();
        // The preview's hitboxes are cut off again after its prepaint: with 12 before and 3 added,
        // the list returns to 12, so the preview cannot hide the drop target beneath it.
        size_t hitbox_count = m_next_hitboxes.size();
        // Keeps the grabbed point under the pointer: a mouse at (300, 200) with an offset of (20,
        // 10) puts the preview at (280, 190).
        preview.prepaint_as_root(window.mouse_position() - drag->cursor_offset,
                                 { AvailableSpace::max_content(), AvailableSpace::max_content() }, cx);
        m_next_hitboxes.resize(hitbox_count);
        drag->preview_bounds = preview.bounds();
    }

    // Swapped and tested before paint, so an element that moved under a resting pointer is already
    // hovered when it paints.
    m_hitboxes.swap(m_next_hitboxes);
    m_cursors.swap(m_next_cursors);
    hit_test(window.mouse_position());

    cx.set_phase(ElementContext::Phase::Paint);
    element.paint(cx);
    for (DeferredDraw& draw : deferred) {
        cx.set_global_id(draw.ids);
        cx.m_text_styles.push_back(draw.text_style);
        m_scene.push_deferred(draw.priority);
        cx.m_mask.reset();
        // The parent is recorded while the declaring element paints, so this loop has to follow
        // the main paint. Without one, the overlay's nodes go under the root node.
        if (draw.dispatch_parent) {
            tree.push_node_under(*draw.dispatch_parent);
        }
        draw.element->paint(cx);
        if (draw.dispatch_parent) {
            tree.pop_node();
        }
        m_scene.pop_deferred();
        cx.m_text_styles.pop_back();
    }
    cx.set_global_id({});
    // Paint may have set cursors too.
    update_cursor();
    if (preview) {
        m_scene.push_deferred(drag_preview_priority);
        preview.paint(cx);
        m_scene.pop_deferred();
    }
    tree.pop_node();

    std::swap(m_accessibility, m_next_accessibility);
    // State of elements that did not render this frame is dropped.
    m_states.swap(m_next_states);
    m_next_states.clear();
    cx.text_system().finish_frame();
    window.platform_window().draw(m_scene);
}

// The message spells the id as a path, with an index in brackets where there is one, such as
// list/row[3].
void ElementContext::fatal_nested_state(const GlobalElementId& id, const char* type) {
    std::string path;
    for (const ElementId& part : id) {
        path += path.empty() ? "" : "/";
        path += part.index ? fmt::format("{}[{}]", part.name, *part.index) : part.name;
    }
    base::fatal(fmt::format("element state {} of \"{}\" is already in use: with_element_state was called "
                            "again inside itself for the same element",
                            type, path));
}

ElementContext::ElementContext(Window& window, App& app, ElementWindow& state)
    : m_window(window), m_app(app), m_state(state), m_text_system(&ui::text_system(app)) {
    m_text_styles.emplace_back();
}

Bounds<Pixels> ElementContext::layout_bounds(LayoutId id) const {
    return m_state.m_layout.layout(id).bounds.offset(m_offset);
}

Hitbox ElementContext::insert_hitbox(Bounds<Pixels> bounds, HitboxBehavior behavior) {
    // Ids count from 1 and start over each frame, so an id means nothing once the next frame's
    // hitboxes are in.
    Hitbox hitbox { uint32_t(m_state.m_next_hitboxes.size() + 1), bounds, behavior };
    if (m_mask) {
        // Only the part inside the current clip takes the pointer: a box 100 wide under a mask
        // covering its first 60 is hit in those 60.
        hitbox.bounds = bounds.intersect(m_mask->bounds);
    }
    m_state.m_next_hitboxes.push_back(hitbox);
    return hitbox;
}

void ElementContext::set_cursor_style(CursorStyle style, const Hitbox& hitbox) {
    // By the paint phase the lists have been swapped; a cursor put in m_next_cursors then would be
    // cleared by the next draw() unused.
    auto& cursors = m_phase == Phase::Paint ? m_state.m_cursors : m_state.m_next_cursors;
    cursors.emplace_back(hitbox.id, style);
}

void ElementContext::paint_shadows(Bounds<Pixels> bounds, Corners<Pixels> radii,
                                   const std::vector<BoxShadow>& shadows) {
    for (const BoxShadow& s : shadows) {
        m_state.m_scene.paint_shadow(
            Shadow { bounds, radii, s.color, s.offset, s.blur_radius, s.spread_radius, s.inset });
    }
}

// Keeps the element's address, so the element must neither move nor die before the frame is
// painted. Call it during prepaint, since draw() empties the queue before painting.
void ElementContext::defer_draw(AnyElement& element, int32_t priority) {
    m_state.m_deferred.push_back(
        ElementWindow::DeferredDraw { &element, m_offset, m_ids, text_style(), priority, {}, false });
}

// Call during paint, from the element that declared the overlay. The match is by address, and an
// element that was not deferred is ignored.
void ElementContext::set_deferred_dispatch_parent(const AnyElement& element) {
    for (ElementWindow::DeferredDraw& draw : m_state.m_deferred_paints) {
        if (draw.element == &element) {
            draw.dispatch_parent = dispatch_tree().current();
            return;
        }
    }
}

void ElementContext::defer_draw_at(AnyElement& element, Point<Pixels> origin, int32_t priority) {
    m_state.m_deferred.push_back(
        ElementWindow::DeferredDraw { &element, m_offset, m_ids, text_style(), priority, origin, true });
}

// Returns the scroll offset that brings the target into view, moving no further than needed. With
// a view from 100 to 300 and an offset of -40, a target at 60 gives 0, and one from 280 to 330
// gives -70. A target larger than the view is aligned by its start.
Point<Pixels> offset_to_reveal(Bounds<Pixels> viewport, Bounds<Pixels> target, Point<Pixels> offset) {
    auto axis = [](Pixels view_start, Pixels view_size, Pixels start, Pixels size, Pixels at) {
        if (start < view_start || size > view_size) {
            return at + (view_start - start);
        }
        if (start + size > view_start + view_size) {
            return at - (start + size - (view_start + view_size));
        }
        return at;
    };
    return { axis(viewport.origin.x, viewport.size.width, target.origin.x, target.size.width, offset.x),
             axis(viewport.origin.y, viewport.size.height, target.origin.y, target.size.height, offset.y) };
}

} // namespace ui
