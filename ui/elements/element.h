#pragma once

// The element model. A view's `render` builds a tree of elements each frame; the window then
// runs three phases over it: `request_layout` (add layout nodes bottom-up), `prepaint` (bounds
// are known: insert hitboxes, lay out detached children, position out-of-flow content) and
// `paint` (emit scene primitives, register listeners and key dispatch nodes). An element lives
// for one frame; whatever must last longer goes into per-element state under its global id.
//
// Custom elements derive from `Element` and keep their per-phase results in members.
// `AnyElement` owns one element and remembers its layout node and bounds between phases.

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>

#include "ui/elements/element_id.h"
#include "ui/elements/element_pool.h"
#include "ui/geometry/geometry.h"
#include "ui/layout/layout_engine.h"

namespace ui {

class ElementContext;

class Element {
public:
    virtual ~Element() = default;

    // Elements are built and dropped every frame: their memory is recycled.
    static void* operator new(std::size_t size) { return allocate_element(size); }
    static void operator delete(void* block, std::size_t size) noexcept { free_element(block, size); }

    // Elements with an id push it onto the global id path for all three phases.
    virtual const ElementId* element_id() const { return nullptr; }
    virtual LayoutId request_layout(ElementContext& cx) = 0;
    // `bounds` are in window coordinates (element offsets applied).
    virtual void prepaint(Bounds<Pixels> bounds, ElementContext& cx) = 0;
    virtual void paint(Bounds<Pixels> bounds, ElementContext& cx) = 0;
};

class AnyElement {
public:
    AnyElement() = default;
    explicit AnyElement(std::unique_ptr<Element> element) : m_element(std::move(element)) {}
    template<typename E>
    requires std::derived_from<std::remove_cvref_t<E>, Element> AnyElement(E&& element)
        : m_element(std::make_unique<std::remove_cvref_t<E>>(std::forward<E>(element))) {}

    explicit operator bool() const { return m_element != nullptr; }
    Element* get() const { return m_element.get(); }

    LayoutId request_layout(ElementContext& cx);
    // Reads the node's box from the last layout pass, relative to the current element offset.
    void prepaint(ElementContext& cx);
    void paint(ElementContext& cx);

    // Lays the element out on its own (outside its parent's pass) in `available` space and
    // returns its size; then `prepaint_at` places it.
    Size<Pixels> layout_as_root(Size<AvailableSpace> available, ElementContext& cx);
    void prepaint_at(Point<Pixels> origin, ElementContext& cx);
    void prepaint_as_root(Point<Pixels> origin, Size<AvailableSpace> available, ElementContext& cx);

    std::optional<LayoutId> layout_id() const { return m_layout_id; }
    // Window coordinates, known after prepaint.
    Bounds<Pixels> bounds() const { return m_bounds; }

private:
    std::unique_ptr<Element> m_element;
    std::optional<LayoutId> m_layout_id;
    Bounds<Pixels> m_bounds;
};

// Anything that can become an element: elements themselves, and types with `into_element()`.
template<typename T>
concept IntoElement = std::derived_from<std::remove_cvref_t<T>, Element> ||
    std::same_as<std::remove_cvref_t<T>, AnyElement> || requires(T&& t) {
    { std::forward<T>(t).into_element() } -> std::convertible_to<AnyElement>;
};

template<IntoElement T> AnyElement into_any_element(T&& value) {
    if constexpr (std::same_as<std::remove_cvref_t<T>, AnyElement>) {
        return std::forward<T>(value);
    } else if constexpr (std::derived_from<std::remove_cvref_t<T>, Element>) {
        return AnyElement(std::forward<T>(value));
    } else {
        return std::forward<T>(value).into_element();
    }
}

// Render-once components: a value with `render(Window&, App&)` returning an element, consumed
// when the element tree is built.
class Window;
class App;

} // namespace ui
