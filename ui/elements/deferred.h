#pragma once

// `deferred(element)`: laid out in place, but prepainted and painted after the rest of the
// frame, on top of it (and of its hitboxes), ordered by priority: lower first, then in
// the order they were met.

#include "ui/elements/element_context.h"

namespace ui {

class Deferred final : public Element {
public:
    explicit Deferred(AnyElement child) : m_child(std::move(child)) {}

    Deferred&& with_priority(int32_t priority) && {
        m_priority = priority;
        return std::move(*this);
    }

    LayoutId request_layout(ElementContext& cx) override { return m_child.request_layout(cx); }
    void prepaint(Bounds<Pixels>, ElementContext& cx) override {
        // The window prepaints the child later at this same element offset.
        cx.defer_draw(m_child, m_priority);
    }
    void paint(Bounds<Pixels>, ElementContext& cx) override { cx.set_deferred_dispatch_parent(m_child); }

private:
    AnyElement m_child;
    int32_t m_priority { 0 };
};

template<IntoElement E> Deferred deferred(E&& element) {
    return Deferred(into_any_element(std::forward<E>(element)));
}

} // namespace ui
