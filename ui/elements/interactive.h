#pragma once

// The pointer and keyboard side of an element: listeners, key context, focus, state-dependent
// style refinements, scrolling and drag and drop. Element listeners run only while the
// element's hitbox is hovered; mouse listeners run in the bubble phase (innermost first)
// unless named `capture_…`. Press tracking (clicks, the active style, drags) needs an id.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/dispatch_tree.h"
#include "ui/elements/accessibility.h"
#include "ui/elements/drag.h"
#include "ui/elements/element_context.h"
#include "ui/elements/scroll_handle.h"
#include "ui/elements/style_refinement.h"

namespace ui {

// Enter or space on the focused element, or an assistive tool's default action.
struct KeyboardClickEvent {
    // The element's bounds in its last frame.
    Bounds<Pixels> bounds;
    // "enter" or "space"; empty for an assistive tool's action.
    std::string key;
};

struct ClickEvent {
    MouseDownEvent down;
    MouseUpEvent up;
    std::optional<KeyboardClickEvent> keyboard;

    static ClickEvent from_keyboard(Bounds<Pixels> bounds, std::string key) {
        ClickEvent click;
        click.keyboard = KeyboardClickEvent { bounds, std::move(key) };
        return click;
    }

    // Activation from the keyboard carries no pointer positions or modifiers.
    bool is_keyboard() const { return keyboard.has_value(); }
    int click_count() const { return keyboard ? 1 : up.click_count; }
    Modifiers modifiers() const { return keyboard ? Modifiers {} : up.modifiers; }
    // The button pressed; a keyboard activation counts as the primary one.
    MouseButton button() const { return keyboard ? MouseButton::Left : up.button; }
    Point<Pixels> position() const { return keyboard ? keyboard->bounds.center() : up.position; }
};

template<typename T> struct DragMoveEvent {
    MouseMoveEvent event;
    // The element's bounds in its last frame.
    Bounds<Pixels> bounds;

    Point<Pixels> position() const { return event.position; }
    const T& drag(App& app) const { return *active_drag_payload<T>(app); }
};

using ClickListener = std::function<void(const ClickEvent&, Window&, App&)>;
using LongPressListener = std::function<void(const LongPressEvent&, Window&, App&)>;
using TouchDragListener = std::function<void(const TouchDragEvent&, Window&, App&)>;

// Press state of an element across frames, kept under its global id.
struct InteractiveState {
    std::optional<MouseDownEvent> pending_down;
    // A press of another button, for auxiliary clicks.
    std::optional<MouseDownEvent> pending_aux_down;
    bool pressed { false };
    // A long press or touch drag began over the element and has not ended.
    bool long_pressed { false };
    bool touch_dragged { false };
};

struct Interactivity {
    // Made and dropped with their divs every frame.
    static void* operator new(std::size_t size) { return allocate_element(size); }
    static void operator delete(void* block, std::size_t size) noexcept { free_element(block, size); }

    std::optional<ElementId> id;
    std::optional<KeyContext> key_context;
    std::optional<FocusHandle> focus;
    bool block_mouse { false };
    bool block_mouse_except_scroll { false };
    std::optional<ScrollHandle> scroll_handle;
    std::optional<Accessibility> accessibility;
    std::vector<std::function<void(DispatchTree&)>> dispatch;
    // Register themselves in paint with the element's hitbox and bounds.
    std::vector<std::function<void(ElementContext&, const Hitbox&, Bounds<Pixels>)>> mouse;
    std::vector<ClickListener> click;
    std::vector<ClickListener> aux_click;
    std::vector<LongPressListener> long_press;
    std::vector<TouchDragListener> touch_drag;
    // Boxed: few elements have them, and every element is built and moved each frame.
    std::unique_ptr<StyleRefinement> hover_style;
    std::unique_ptr<StyleRefinement> active_style;
    std::vector<std::pair<std::type_index, StyleRefinement>> drag_over_styles;
    // Fills in the payload, its type and the preview of a drag that starts here; the drag's
    // cursor offset is set before.
    using DragStart = std::function<void(ActiveDrag&, Window&, App&)>;
    DragStart drag_source;
    // With a client-drawn window frame: what a press here does (a title bar moves the window).
    std::optional<WindowHitArea> window_hit_area;

    bool needs_hitbox() const {
        return block_mouse || block_mouse_except_scroll || scroll_handle || !mouse.empty() ||
               !click.empty() || hover_style || active_style || !drag_over_styles.empty() || drag_source ||
               focus || has_press_state();
    }
    // Listeners that follow a press across frames, kept in InteractiveState.
    bool has_press_state() const {
        return !click.empty() || !aux_click.empty() || active_style || drag_source || !long_press.empty() ||
               !touch_drag.empty();
    }
};

template<typename D> class InteractiveElement {
public:
    D&& id(ElementId id) && {
        return with([&](Interactivity& i) { i.id = std::move(id); });
    }
    D&& key_context(std::string_view context) && {
        return with([&](Interactivity& i) {
            auto parsed = KeyContext::parse(context);
            if (!parsed) {
                base::fatal(fmt::format("key context \"{}\": {:#}", context, parsed.error()));
            }
            i.key_context = std::move(*parsed);
        });
    }
    D&& key_context(KeyContext context) && {
        return with([&](Interactivity& i) { i.key_context = std::move(context); });
    }
    // The element holds this handle's focus; a press on it focuses it unless prevented.
    D&& track_focus(const FocusHandle& handle) && {
        return with([&](Interactivity& i) { i.focus = handle; });
    }
    // The element's hitbox hides everything beneath it from the pointer.
    D&& occlude() && {
        return with([](Interactivity& i) { i.block_mouse = true; });
    }
    // Hides what is beneath from the pointer, but lets the wheel reach scroll containers there.
    D&& block_mouse_except_scroll() && {
        return with([](Interactivity& i) { i.block_mouse_except_scroll = true; });
    }

    // Actions and keys on the element's dispatch node.
    template<typename A, typename F> D&& on_action(F handler) && {
        return with([&](Interactivity& i) {
            i.dispatch.push_back(
                [handler = std::move(handler)](DispatchTree& tree) { tree.on_action<A>(handler); });
        });
    }
    template<typename A, typename F> D&& capture_action(F handler) && {
        return with([&](Interactivity& i) {
            i.dispatch.push_back(
                [handler = std::move(handler)](DispatchTree& tree) { tree.capture_action<A>(handler); });
        });
    }
    template<typename F> D&& on_key_down(F handler) && {
        return key_listener<KeyDownEvent>(std::move(handler), DispatchPhase::Bubble);
    }
    template<typename F> D&& capture_key_down(F handler) && {
        return key_listener<KeyDownEvent>(std::move(handler), DispatchPhase::Capture);
    }
    template<typename F> D&& on_key_up(F handler) && {
        return key_listener<KeyUpEvent>(std::move(handler), DispatchPhase::Bubble);
    }
    template<typename F> D&& capture_key_up(F handler) && {
        return key_listener<KeyUpEvent>(std::move(handler), DispatchPhase::Capture);
    }

    // Mouse listeners: `f(const Event&, Window&, App&)`, only while hovered.
    template<typename F> D&& on_mouse_down(MouseButton button, F f) && {
        return mouse_listener<MouseDownEvent>(DispatchPhase::Bubble, std::move(f), button);
    }
    template<typename F> D&& capture_mouse_down(MouseButton button, F f) && {
        return mouse_listener<MouseDownEvent>(DispatchPhase::Capture, std::move(f), button);
    }
    template<typename F> D&& on_any_mouse_down(F f) && {
        return mouse_listener<MouseDownEvent>(DispatchPhase::Bubble, std::move(f), std::nullopt);
    }
    template<typename F> D&& capture_any_mouse_down(F f) && {
        return mouse_listener<MouseDownEvent>(DispatchPhase::Capture, std::move(f), std::nullopt);
    }
    template<typename F> D&& capture_any_mouse_up(F f) && {
        return mouse_listener<MouseUpEvent>(DispatchPhase::Capture, std::move(f), std::nullopt);
    }
    template<typename F> D&& on_mouse_up(MouseButton button, F f) && {
        return mouse_listener<MouseUpEvent>(DispatchPhase::Bubble, std::move(f), button);
    }
    template<typename F> D&& capture_mouse_up(MouseButton button, F f) && {
        return mouse_listener<MouseUpEvent>(DispatchPhase::Capture, std::move(f), button);
    }
    template<typename F> D&& on_mouse_move(F f) && {
        return mouse_listener<MouseMoveEvent>(DispatchPhase::Bubble, std::move(f), std::nullopt);
    }
    template<typename F> D&& capture_mouse_move(F f) && {
        return mouse_listener<MouseMoveEvent>(DispatchPhase::Capture, std::move(f), std::nullopt);
    }
    template<typename F> D&& on_scroll_wheel(F f) && {
        return mouse_listener<ScrollWheelEvent>(DispatchPhase::Bubble, std::move(f), std::nullopt);
    }
    // Before the element's own scrolling, which stops the event once it has used it.
    template<typename F> D&& capture_scroll_wheel(F f) && {
        return mouse_listener<ScrollWheelEvent>(DispatchPhase::Capture, std::move(f), std::nullopt);
    }
    template<typename F> D&& on_modifiers_changed(F f) && {
        return with([&](Interactivity& i) {
            i.mouse.push_back([f = std::move(f)](ElementContext& cx, const Hitbox&, Bounds<Pixels>) {
                cx.on_any_mouse_event(
                    [f](const PlatformInput& input, DispatchPhase phase, Window& w, App& app) {
                        if (auto* e = std::get_if<ModifiersChangedEvent>(&input);
                            e && phase == DispatchPhase::Bubble) {
                            f(*e, w, app);
                        }
                    });
            });
        });
    }

    // A left press and release on this element (needs an id). The click count comes from the
    // platform (2 for a double click). Enter or space while the element has the focus, and an
    // assistive tool's default action, click it from the keyboard (ClickEvent::is_keyboard).
    template<typename F> D&& on_click(F f) && {
        return with([&](Interactivity& i) { i.click.push_back(std::move(f)); });
    }
    // A press and release of any other button (right, middle, back, forward) on this element
    // (needs an id); the event says which.
    template<typename F> D&& on_aux_click(F f) && {
        return with([&](Interactivity& i) { i.aux_click.push_back(std::move(f)); });
    }

    // Marks the element as a title bar (Drag), a window button in one (Minimize, Maximize,
    // Close) or another control inside one (Normal) for the platform's hit test of a
    // client-drawn frame; the last painted region under a point wins.
    D&& window_hit_area(WindowHitArea area) && {
        return with([&](Interactivity& i) { i.window_hit_area = area; });
    }

    // Accessibility metadata, kept in the window's accessibility tree each frame.
    D&& role(Role role) && {
        return with([&](Interactivity& i) { a11y(i).role = role; });
    }
    D&& aria_subrole(std::string subrole) && {
        return with([&](Interactivity& i) { a11y(i).subrole = std::move(subrole); });
    }
    D&& aria_label(std::string label) && {
        return with([&](Interactivity& i) { a11y(i).label = std::move(label); });
    }
    D&& aria_value(std::string value) && {
        return with([&](Interactivity& i) { a11y(i).value = std::move(value); });
    }
    D&& aria_numeric_value(double value, double min, double max) && {
        return with([&](Interactivity& i) {
            a11y(i).numeric_value = value;
            a11y(i).min_value = min;
            a11y(i).max_value = max;
        });
    }
    D&& aria_selected(bool selected) && {
        return with([&](Interactivity& i) { a11y(i).selected = selected; });
    }
    D&& aria_checked(bool checked) && {
        return with([&](Interactivity& i) { a11y(i).checked = checked; });
    }
    D&& aria_expanded(bool expanded) && {
        return with([&](Interactivity& i) { a11y(i).expanded = expanded; });
    }
    // `f(Window&, App&)` when an assistive tool performs `action` on the element.
    template<typename F> D&& on_a11y_action(AccessibilityAction action, F f) && {
        return with([&](Interactivity& i) { a11y(i).actions.emplace_back(action, std::move(f)); });
    }

    // Touch gestures that began over this element (needs an id): every phase reaches it until
    // the gesture ends, wherever the finger goes.
    template<typename F> D&& on_long_press(F f) && {
        return with([&](Interactivity& i) { i.long_press.push_back(std::move(f)); });
    }
    template<typename F> D&& on_touch_drag(F f) && {
        return with([&](Interactivity& i) { i.touch_drag.push_back(std::move(f)); });
    }

    // `f(StyleRefinement) -> StyleRefinement`: the fields it sets replace the element's own
    // while the pointer is over it.
    template<typename F> D&& hover(F&& f) && {
        return with([&](Interactivity& i) {
            i.hover_style = std::make_unique<StyleRefinement>(f(StyleRefinement()));
        });
    }
    // While a press that started on this element is held (needs an id).
    template<typename F> D&& active(F&& f) && {
        return with([&](Interactivity& i) {
            i.active_style = std::make_unique<StyleRefinement>(f(StyleRefinement()));
        });
    }

    // Scrolling: the element's overflow-scroll axes follow `handle`.
    D&& track_scroll(const ScrollHandle& handle) && {
        return with([&](Interactivity& i) { i.scroll_handle = handle; });
    }

    // Drag and drop. `preview(const T&, Point offset_in_element, Window&, App&) -> Entity<V>`
    // runs once when the press has moved far enough; the payload is copied into the drag.
    template<typename T, typename F> D&& on_drag(T payload, F preview) && {
        return std::move(*this).on_drag_with(
            [payload = std::move(payload)](Window&, App&) { return payload; }, std::move(preview));
    }
    // As `on_drag`, with the payload made by `make(Window&, App&) -> T` when the drag starts:
    // it reflects the app at that moment, and frames that never start a drag never make it.
    template<typename Make, typename F> D&& on_drag_with(Make make, F preview) && {
        using T = std::remove_cvref_t<std::invoke_result_t<Make&, Window&, App&>>;
        return with([&](Interactivity& i) {
            i.drag_source = [make = std::move(make), preview = std::move(preview)](ActiveDrag& drag,
                                                                                   Window& w, App& app) {
                T payload = make(w, app);
                drag.view = AnyView(preview(std::as_const(payload), drag.cursor_offset, w, app));
                drag.type = std::type_index(typeid(T));
                drag.payload = std::move(payload);
            };
        });
    }
    // Every pointer move while a T drag is active, whatever is hovered (capture phase).
    template<typename T, typename F> D&& on_drag_move(F f) && {
        return with([&](Interactivity& i) {
            i.mouse.push_back([f = std::move(f)](ElementContext& cx, const Hitbox&, Bounds<Pixels> bounds) {
                cx.on_mouse_event<MouseMoveEvent>(
                    [f, bounds](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& app) {
                        if (phase == DispatchPhase::Capture && active_drag_payload<T>(app)) {
                            f(DragMoveEvent<T> { e, bounds }, w, app);
                        }
                    });
            });
        });
    }
    // Merged while a T drag hovers the element.
    template<typename T, typename F> D&& drag_over(F&& f) && {
        return with([&](Interactivity& i) {
            i.drag_over_styles.emplace_back(std::type_index(typeid(T)), f(StyleRefinement()));
        });
    }
    // A T drag released over this element, when no element inside it took the drop first.
    template<typename T, typename F> D&& on_drop(F f) && {
        return with([&](Interactivity& i) {
            i.mouse.push_back([f = std::move(f)](ElementContext& cx, const Hitbox& hitbox, Bounds<Pixels>) {
                uint32_t id = hitbox.id;
                ElementWindow* ew = &cx.element_window();
                cx.on_mouse_event<MouseUpEvent>(
                    [f, id, ew](const MouseUpEvent&, DispatchPhase phase, Window& w, App& app) {
                        if (phase != DispatchPhase::Bubble || !ew->is_hovered(id)) {
                            return;
                        }
                        if (const T* payload = active_drag_payload<T>(app)) {
                            T value = *payload;
                            app.stop_propagation();
                            // The drag and its preview last until the handler has run: a
                            // landing starts from where the preview was drawn.
                            f(value, w, app);
                            stop_active_drag(app);
                        }
                    });
            });
        });
    }

protected:
    template<typename F> D&& with(F&& f) {
        D& self = static_cast<D&>(*this);
        f(self.interactivity());
        return std::move(self);
    }

private:
    static Accessibility& a11y(Interactivity& i) {
        if (!i.accessibility) {
            i.accessibility.emplace();
        }
        return *i.accessibility;
    }
    template<typename E, typename F> D&& key_listener(F handler, DispatchPhase wanted) {
        return with([&](Interactivity& i) {
            i.dispatch.push_back([handler = std::move(handler), wanted](DispatchTree& tree) {
                auto listener = [handler, wanted](const E& event, DispatchPhase phase, Window& w, App& app) {
                    if (phase == wanted) {
                        handler(event, w, app);
                    }
                };
                if constexpr (std::is_same_v<E, KeyDownEvent>) {
                    tree.on_key_down(listener);
                } else {
                    tree.on_key_up(listener);
                }
            });
        });
    }
    template<typename E, typename F>
    D&& mouse_listener(DispatchPhase wanted, F f, std::optional<MouseButton> button) {
        return with([&](Interactivity& i) {
            i.mouse.push_back(
                [f = std::move(f), wanted, button](ElementContext& cx, const Hitbox& hitbox, Bounds<Pixels>) {
                    uint32_t id = hitbox.id;
                    ElementWindow* ew = &cx.element_window();
                    cx.on_mouse_event<E>(
                        [f, wanted, button, id, ew](const E& e, DispatchPhase phase, Window& w, App& app) {
                            if (phase != wanted || !ew->is_hovered(id)) {
                                return;
                            }
                            if constexpr (requires { e.button; }) {
                                if (button && e.button != *button) {
                                    return;
                                }
                            }
                            f(e, w, app);
                        });
                });
        });
    }
};

} // namespace ui
