#pragma once

// Views and components. A view is an entity whose type has
// `render(Window&, Context<V>&) -> element`; `AnyView` renders any of them and is itself an
// element, so views nest as children. A render-once component has
// `render(Window&, App&) && -> element` and is consumed when its element is laid out.
// `set_root_view` makes a view the window's contents and draws it each frame.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "ui/context.h"
#include "ui/elements/element_context.h"

namespace ui {

template<typename V>
concept Render = requires(V& view, Window& window, Context<V>& cx) {
    { view.render(window, cx) } -> IntoElement;
};

template<typename C>
concept RenderOnce = requires(C&& component, Window& window, App& app) {
    { std::move(component).render(window, app) } -> IntoElement;
};

class AnyView {
public:
    template<Render V>
    AnyView(const Entity<V>& entity)
        : m_entity(entity), m_render([weak = entity.downgrade()](Window& window, App& app) {
              std::optional<Entity<V>> strong = weak.upgrade();
              if (!strong) {
                  return AnyElement();
              }
              return strong->update(
                  app, [&](V& view, Context<V>& cx) { return into_any_element(view.render(window, cx)); });
          }) {}

    EntityId entity_id() const { return m_entity.entity_id(); }
    const AnyEntity& entity() const { return m_entity; }
    AnyElement render(Window& window, App& app) const { return m_render(window, app); }
    AnyElement into_element() const;

private:
    AnyEntity m_entity;
    std::function<AnyElement(Window&, App&)> m_render;
};

// A view placed in the element tree: rendered when it is laid out, under its entity id.
class ViewElement final : public Element {
public:
    explicit ViewElement(AnyView view) : m_view(std::move(view)), m_id(m_view.entity_id()) {}

    const ElementId* element_id() const override { return &m_id; }
    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds<Pixels> bounds, ElementContext& cx) override;
    void paint(Bounds<Pixels> bounds, ElementContext& cx) override;

private:
    AnyView m_view;
    ElementId m_id;
    AnyElement m_element;
};

inline AnyElement AnyView::into_element() const {
    return AnyElement(ViewElement(*this));
}

template<Render V> AnyElement into_any_element(const Entity<V>& entity) {
    return AnyView(entity).into_element();
}

// A render-once component wrapped into an element.
template<RenderOnce C> class Component final : public Element {
public:
    explicit Component(C&& component) : m_component(std::in_place, std::move(component)) {}

    LayoutId request_layout(ElementContext& cx) override {
        m_element = into_any_element(std::move(*m_component).render(cx.window(), cx.app()));
        m_component.reset();
        return m_element.request_layout(cx);
    }
    void prepaint(Bounds<Pixels>, ElementContext& cx) override { m_element.prepaint(cx); }
    void paint(Bounds<Pixels>, ElementContext& cx) override { m_element.paint(cx); }

private:
    std::optional<C> m_component;
    AnyElement m_element;
};

// Made in place: a component can be large, and it is built every frame.
template<typename C>
requires RenderOnce<std::remove_cvref_t<C>> AnyElement component(C&& value) {
    using Value = std::remove_cvref_t<C>;
    if constexpr (std::is_reference_v<C>) {
        Value copy(value);
        return AnyElement(std::make_unique<Component<Value>>(std::move(copy)));
    } else {
        return AnyElement(std::make_unique<Component<Value>>(std::move(value)));
    }
}

// Makes `view` the window's contents: every frame renders it, lays it out at the window's size,
// prepaints, paints and hands the scene to the platform window.
void set_root_view(Window& window, AnyView view);

// Keyed state made of an entity: the same entity while an element with `id` (under the current
// global id) keeps rendering, a new one from `init(Window&, App&)` otherwise. Call during render
// or layout.
template<typename S, typename Init>
Entity<S> use_keyed_state(ElementContext& cx, const ElementId& id, Init&& init) {
    return cx.with_global_id(id, [&] {
        return cx.with_element_state<Entity<S>>([&](std::optional<Entity<S>> state) {
            Entity<S> entity =
                state ? *state : cx.app().template new_entity<S>([&](Context<S>&) { return init(); });
            return std::pair { entity, entity };
        });
    });
}

// The element context of the frame being built in `window`; only valid during a frame.
ElementContext& current_element_context(Window& window);

// The inherited text style where the frame being built currently is.
inline const TextStyle& text_style(Window& window) {
    return current_element_context(window).text_style();
}

template<typename S, typename Init>
Entity<S> use_keyed_state(Window& window, const ElementId& id, Init&& init) {
    return use_keyed_state<S>(current_element_context(window), id, std::forward<Init>(init));
}

} // namespace ui
