#pragma once

// What elements reach while a frame is built. `ElementWindow` is the element layer's state of
// one window across frames (layout engine, scene, hitboxes, per-element state of the last
// and the current frame, the cursor); `ElementContext` is the API the three phases use on it:
// layout requests, element offsets and content masks, hitboxes, scene painting, mouse and key
// registration, per-element state and the inherited text style.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/scope_exit.h"
#include "ui/app.h"
#include "ui/elements/accessibility.h"
#include "ui/elements/element.h"
#include "ui/elements/style.h"
#include "ui/scene/scene.h"
#include "ui/text/text_system.h"
#include "ui/window.h"

namespace ui {

class AnyView;

enum class HitboxBehavior {
    Normal,
    // Occludes every hitbox beneath it: they stop being hovered where it lies.
    BlockMouse,
    // Occludes what is beneath from hover, but scroll containers beneath still take the wheel.
    BlockMouseExceptScroll,
};

struct Hitbox {
    uint32_t id { 0 };
    Bounds<Pixels> bounds;
    HitboxBehavior behavior { HitboxBehavior::Normal };
};

// The app's text system, shared by its windows.
TextSystem& text_system(App& app);

class ElementWindow {
public:
    explicit ElementWindow(Window& window);

    Window& window() { return m_window; }
    LayoutEngine& layout_engine() { return m_layout; }
    const Scene& scene() const { return m_scene; }
    // The cursor of the topmost hovered hitbox that sets one, as of the last frame or move.
    CursorStyle cursor_style() const { return m_cursor; }
    const std::vector<Hitbox>& hitboxes() const { return m_hitboxes; }
    // Hovered hitbox ids, topmost first.
    const std::vector<uint32_t>& hovered() const { return m_hovered; }
    bool is_hovered(uint32_t hitbox_id) const;
    // Whether a wheel event at the pointer is the hitbox's to handle: it lies under the pointer
    // and only hitboxes that block scrolling too are above it.
    bool should_handle_scroll(uint32_t hitbox_id) const;
    // What the last frame declared for assistive tools.
    const AccessibilityTree& accessibility() const { return m_accessibility; }
    // Whether the hitbox would be hovered with the pointer at `position`.
    bool hitbox_contains(uint32_t hitbox_id, Point<Pixels> position) const;
    // Hitbox ids under `position`, topmost first, down to the first blocking one (for the
    // wheel, down to the first that blocks scrolling too).
    std::vector<uint32_t> hitboxes_at(Point<Pixels> position, bool for_scroll = false) const;

    // Builds and draws one frame of `root`.
    void draw(AnyView& root, App& app);

private:
    friend class ElementContext;
    // State is kept per element and type, so one element can keep several kinds. Lookups take a
    // view of the current id, so that finding state copies no path; the path is hashed once per
    // lookup and the hash kept with the key.
    struct StateKey {
        GlobalElementId id;
        std::type_index type;
        size_t hash;
    };
    struct StateKeyView {
        const GlobalElementId& id;
        std::type_index type;
        size_t hash;
    };
    static size_t state_hash(size_t path_hash, std::type_index type) { return path_hash ^ type.hash_code(); }
    struct StateKeyHash {
        using is_transparent = void;
        template<typename K> size_t operator()(const K& key) const { return key.hash; }
    };
    struct StateKeyEqual {
        using is_transparent = void;
        template<typename A, typename B> bool operator()(const A& a, const B& b) const {
            return a.hash == b.hash && a.type == b.type && a.id == b.id;
        }
    };
    struct StateBox {
        std::shared_ptr<void> value;
    };
    struct DeferredDraw {
        AnyElement* element { nullptr };
        Point<Pixels> offset;
        GlobalElementId ids;
        TextStyle text_style;
        int32_t priority { 0 };
        Point<Pixels> absolute_origin;
        bool at_origin { false };
        // The dispatch node open where the element would have painted in place.
        std::optional<size_t> dispatch_parent;
    };

    void hit_test(Point<Pixels> position);
    // Picks the cursor of the topmost hovered hitbox that sets one and tells the platform
    // window when it changes.
    void update_cursor();

    Window& m_window;
    LayoutEngine m_layout;
    Scene m_scene;
    std::vector<Hitbox> m_hitboxes;
    std::vector<Hitbox> m_next_hitboxes;
    std::vector<std::pair<uint32_t, CursorStyle>> m_cursors;
    std::vector<std::pair<uint32_t, CursorStyle>> m_next_cursors;
    std::vector<uint32_t> m_hovered;
    std::vector<uint32_t> m_scroll_hovered;
    AccessibilityTree m_accessibility;
    AccessibilityTree m_next_accessibility;
    CursorStyle m_cursor { CursorStyle::Arrow };
    std::optional<CursorStyle> m_shown_cursor;
    using StateMap = std::unordered_map<StateKey, StateBox, StateKeyHash, StateKeyEqual>;
    StateMap m_states;
    StateMap m_next_states;
    std::vector<DeferredDraw> m_deferred;
    // This frame's deferred draws once prepainted, in paint order.
    std::vector<DeferredDraw> m_deferred_paints;
    std::optional<Bounds<Pixels>> m_autoscroll;
};

// The scroll offset (0 or negative per axis, as a scroll handle keeps it) that shows `target`
// in `viewport` with the least movement from `offset`; both bounds in window coordinates, the
// target as laid out at `offset`.
Point<Pixels> offset_to_reveal(Bounds<Pixels> viewport, Bounds<Pixels> target, Point<Pixels> offset);

ElementWindow& element_window(Window& window);

class ElementContext {
public:
    enum class Phase { Layout, Prepaint, Paint };

    ElementContext(Window& window, App& app, ElementWindow& state);

    Window& window() { return m_window; }
    App& app() { return m_app; }
    ElementWindow& element_window() { return m_state; }
    Phase phase() const { return m_phase; }
    void set_phase(Phase phase) { m_phase = phase; }
    TextSystem& text_system() { return *m_text_system; }
    Pixels rem_size() const { return m_window.rem_size(); }
    float scale_factor() const { return m_window.scale_factor(); }
    Size<Pixels> viewport_size() const { return m_window.viewport_size(); }
    Point<Pixels> mouse_position() const { return m_window.mouse_position(); }

    // Layout.
    LayoutEngine& layout_engine() { return m_state.m_layout; }
    LayoutId request_layout(const LayoutStyle& style, std::span<const LayoutId> children = {}) {
        return m_state.m_layout.request_layout(style, children);
    }
    LayoutId request_measured_layout(const LayoutStyle& style, MeasureFn measure) {
        return m_state.m_layout.request_measured_layout(style, std::move(measure));
    }
    // A node's box in window coordinates, relative to the current element offset.
    Bounds<Pixels> layout_bounds(LayoutId id) const;
    void compute_layout(LayoutId id, Size<AvailableSpace> available) {
        m_state.m_layout.compute_layout(id, available);
    }

    // Element offsets (prepaint): what children's layout boxes are relative to.
    Point<Pixels> element_offset() const { return m_offset; }
    template<typename F> decltype(auto) with_element_offset(Point<Pixels> delta, F&& f) {
        return with_absolute_element_offset(m_offset + delta, std::forward<F>(f));
    }
    template<typename F> decltype(auto) with_absolute_element_offset(Point<Pixels> offset, F&& f) {
        Point<Pixels> saved = std::exchange(m_offset, offset);
        base::ScopeExit restore([this, saved] { m_offset = saved; });
        return f();
    }

    // Content masks: intersect with the current one; in paint they clip the scene too.
    std::optional<ContentMask> content_mask() const { return m_mask; }
    template<typename F> decltype(auto) with_content_mask(std::optional<ContentMask> mask, F&& f) {
        if (!mask) {
            return f();
        }
        std::optional<ContentMask> saved = m_mask;
        ContentMask next = *mask;
        if (m_mask) {
            next.bounds = next.bounds.intersect(m_mask->bounds);
        }
        m_mask = next;
        if (m_phase == Phase::Paint) {
            m_state.m_scene.push_content_mask(*mask);
        }
        base::ScopeExit restore([this, &saved] {
            if (m_phase == Phase::Paint) {
                m_state.m_scene.pop_content_mask();
            }
            m_mask = saved;
        });
        return f();
    }
    // Whether `bounds` can show at all under the current mask.
    bool is_visible(Bounds<Pixels> bounds) const { return !m_mask || m_mask->bounds.intersects(bounds); }

    // Autoscroll (prepaint): an element asks the scroll container around it to bring `bounds`
    // (window coordinates) into view. The innermost container that prepaints the element takes
    // the request once its children are prepainted and scrolls by the least distance that shows
    // the bounds (their top-left when they are larger than its viewport), from the next frame on.
    void request_autoscroll(Bounds<Pixels> bounds) { m_state.m_autoscroll = bounds; }
    std::optional<Bounds<Pixels>> take_autoscroll() {
        return std::exchange(m_state.m_autoscroll, std::nullopt);
    }
    // Prepaints with a fresh autoscroll slot; returns the request filed inside `f`, and puts
    // back one filed before.
    template<typename F> std::optional<Bounds<Pixels>> collect_autoscroll(F&& f) {
        std::optional<Bounds<Pixels>> outer = take_autoscroll();
        f();
        std::optional<Bounds<Pixels>> inner = take_autoscroll();
        m_state.m_autoscroll = outer;
        return inner;
    }

    // Hitboxes (prepaint). Clipped to the current content mask.
    Hitbox insert_hitbox(Bounds<Pixels> bounds, HitboxBehavior behavior = HitboxBehavior::Normal);
    // During paint: hovered in this frame; in listeners: under the pointer of the current event.
    bool is_hovered(const Hitbox& hitbox) const { return m_state.is_hovered(hitbox.id); }
    bool should_handle_scroll(const Hitbox& hitbox) const { return m_state.should_handle_scroll(hitbox.id); }
    void set_cursor_style(CursorStyle style, const Hitbox& hitbox);

    // Painting.
    Scene& scene() { return m_state.m_scene; }
    void paint_quad(const Quad& quad) { m_state.m_scene.paint_quad(quad); }
    void paint_shadows(Bounds<Pixels> bounds, Corners<Pixels> radii, const std::vector<BoxShadow>& shadows);
    void paint_path(Path path, Hsla color) { m_state.m_scene.paint_path(std::move(path), color); }
    void paint_underline(const Underline& underline) { m_state.m_scene.paint_underline(underline); }
    void paint_image(Image image) { m_state.m_scene.paint_image(std::move(image)); }
    void paint_callback(PaintCallback callback) { m_state.m_scene.paint_callback(std::move(callback)); }
    // Everything `f` paints is composited as one group faded by `opacity`.
    template<typename F> void paint_layer(float opacity, F&& f) {
        if (opacity >= 1) {
            f();
            return;
        }
        m_state.m_scene.push_layer(opacity);
        f();
        m_state.m_scene.pop_layer();
    }

    // Mouse listeners for this frame, in paint order: `f(const E&, DispatchPhase, Window&, App&)`.
    template<typename E, typename F> void on_mouse_event(F f) {
        m_window.on_mouse_event([f = std::move(f)](const PlatformInput& input, DispatchPhase phase,
                                                   Window& window, App& app) mutable {
            if (const E* event = std::get_if<E>(&input)) {
                f(*event, phase, window, app);
            }
        });
    }
    void on_any_mouse_event(MouseListener listener) { m_window.on_mouse_event(std::move(listener)); }
    DispatchTree& dispatch_tree() { return m_window.next_frame().dispatch_tree; }
    // The accessibility tree this frame builds (paint).
    AccessibilityTree& accessibility_tree() { return m_state.m_next_accessibility; }

    // Global ids and per-element state.
    const GlobalElementId& global_id() const { return m_ids; }
    template<typename F> decltype(auto) with_global_id(const ElementId& id, F&& f) {
        m_id_hashes.push_back(ElementIdHash::extend(global_id_hash(), ElementIdHash {}(id)));
        m_ids.push_back(id);
        base::ScopeExit pop([this] {
            m_ids.pop_back();
            m_id_hashes.pop_back();
        });
        return f();
    }
    // `f(std::optional<S>) -> std::pair<R, S>` with the state this element (the current global
    // id) kept from the last frame; the returned state is kept for the next frame. Asking for
    // the same state again inside `f` is a programming error and stops the program.
    template<typename S, typename F> auto with_element_state(F&& f) {
        borrow_state<S>(m_ids);
        base::ScopeExit give_back([this] { m_borrowed_states.pop_back(); });
        ElementWindow::StateMap::node_type node = take_state<S>(m_ids);
        std::optional<S> previous;
        if (node) {
            previous.emplace(std::move(*static_cast<S*>(node.mapped().value.get())));
        }
        auto [result, next] = f(std::move(previous));
        put_state<S>(m_ids, std::move(node), std::move(next));
        return result;
    }
    // State shared between phases and frames: made by `init` the first time.
    template<typename S, typename Init> std::shared_ptr<S> element_state(Init&& init) {
        return with_element_state<std::shared_ptr<S>>([&](std::optional<std::shared_ptr<S>> state) {
            std::shared_ptr<S> value = state && *state ? *state : std::make_shared<S>(init());
            return std::pair { value, value };
        });
    }

    // Inherited text style.
    const TextStyle& text_style() const { return m_text_styles.back(); }
    Pixels line_height() const { return text_style().resolved_line_height(); }
    template<typename F> decltype(auto) with_text_style(const Style& style, F&& f) {
        if (!style.has_text_edits()) {
            return f();
        }
        TextStyle next = m_text_styles.back();
        style.apply_text(next);
        m_text_styles.push_back(std::move(next));
        base::ScopeExit pop([this] { m_text_styles.pop_back(); });
        return f();
    }

    // Out-of-order painting: `element` is prepainted and painted after the rest of the frame,
    // lowest priority first, on top of it.
    void defer_draw(AnyElement& element, int32_t priority);
    void defer_draw_at(AnyElement& element, Point<Pixels> origin, int32_t priority);
    // Called from the deferring element's own paint: `element`'s key dispatch hangs under the
    // dispatch node open here, so its ancestors' key contexts and listeners still apply.
    void set_deferred_dispatch_parent(const AnyElement& element);

    // The view whose elements are being laid out, prepainted or painted: the one that listeners
    // changing element state (a scrollbar, a bounce) notify later.
    std::optional<EntityId> current_view() const {
        return m_views.empty() ? std::nullopt : std::optional(m_views.back());
    }
    template<typename F> decltype(auto) with_view(EntityId view, F&& f) {
        m_views.push_back(view);
        base::ScopeExit pop([this] { m_views.pop_back(); });
        return f();
    }

    // Animations.
    Instant now() const { return m_app.now(); }
    void request_animation_frame() { m_window.request_animation_frame(); }

private:
    friend class ElementWindow;

    // `id` is always the current path, whose hash `global_id_hash` keeps.
    // The entry kept for the element and type, out of the last frame's or this frame's map. An
    // entry is never in both (taking moves it to this frame's), and most state is taken once a
    // frame, so the last frame's map is the one to look in first.
    template<typename S> ElementWindow::StateMap::node_type take_state(const GlobalElementId& id) {
        std::type_index type(typeid(S));
        ElementWindow::StateKeyView key { id, type, ElementWindow::state_hash(global_id_hash(), type) };
        for (auto* map : { &m_state.m_states, &m_state.m_next_states }) {
            auto it = map->find(key);
            if (it != map->end()) {
                return map->extract(it);
            }
        }
        return {};
    }
    // Kept for the next frame; an entry taken for the same element and type is reused, so that
    // an element keeping its state allocates nothing.
    template<typename S>
    void put_state(const GlobalElementId& id, ElementWindow::StateMap::node_type node, S value) {
        if (!node) {
            std::type_index type(typeid(S));
            m_state.m_next_states.insert_or_assign(
                ElementWindow::StateKey { id, type, ElementWindow::state_hash(global_id_hash(), type) },
                ElementWindow::StateBox { std::make_shared<S>(std::move(value)) });
            return;
        }
        std::shared_ptr<void>& box = node.mapped().value;
        if constexpr (std::is_move_assignable_v<S>) {
            *static_cast<S*>(box.get()) = std::move(value);
        } else {
            box = std::make_shared<S>(std::move(value));
        }
        auto inserted = m_state.m_next_states.insert(std::move(node));
        if (!inserted.inserted) {
            inserted.position->second = std::move(inserted.node.mapped());
        }
    }
    // Within a with_element_state call the path only grows and shrinks back, so a call at the
    // same depth for the same type is a call for the same element.
    template<typename S> void borrow_state(const GlobalElementId& id) {
        std::type_index type(typeid(S));
        for (const auto& [borrowed_type, depth] : m_borrowed_states) {
            if (borrowed_type == type && depth == m_ids.size()) {
                fatal_nested_state(id, typeid(S).name());
            }
        }
        m_borrowed_states.emplace_back(type, m_ids.size());
    }
    [[noreturn]] static void fatal_nested_state(const GlobalElementId& id, const char* type);
    // The hash of `m_ids`, kept level by level beside it.
    size_t global_id_hash() const { return m_id_hashes.empty() ? 0 : m_id_hashes.back(); }
    // Replaces the whole path (deferred draws resume under the ids they were declared at).
    void set_global_id(const GlobalElementId& ids) {
        m_ids = ids;
        m_id_hashes.clear();
        for (const ElementId& id : m_ids) {
            m_id_hashes.push_back(ElementIdHash::extend(global_id_hash(), ElementIdHash {}(id)));
        }
    }

    Window& m_window;
    App& m_app;
    ElementWindow& m_state;
    TextSystem* m_text_system;
    Phase m_phase { Phase::Layout };
    Point<Pixels> m_offset;
    std::optional<ContentMask> m_mask;
    GlobalElementId m_ids;
    std::vector<size_t> m_id_hashes;
    std::vector<TextStyle> m_text_styles;
    std::vector<EntityId> m_views;
    std::vector<std::pair<std::type_index, size_t>> m_borrowed_states;
};

} // namespace ui
