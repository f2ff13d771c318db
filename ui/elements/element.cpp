/*
 * Runs a held element through layout, prepaint and paint, each under the same id path, so state
 * filed in one phase is found in the next; the layout node and bounds carry over between calls.
 */
#include "ui/elements/element.h"

#include "ui/elements/element_context.h"

namespace ui {

namespace {

template<typename F> decltype(auto) with_id(Element& element, ElementContext& cx, F&& f) {
    if (const ElementId* id = element.element_id()) {
        return cx.with_global_id(*id, std::forward<F>(f));
    }
    return f();
}

} // namespace

LayoutId AnyElement::request_layout(ElementContext& cx) {
    m_layout_id = with_id(*m_element, cx, [&] { return m_element->request_layout(cx); });
    return *m_layout_id;
}

void AnyElement::prepaint(ElementContext& cx) {
    // Without a layout request there is no node to read, so the element is skipped here and in
    // paint.
    if (!m_layout_id) {
        return;
    }
    m_bounds = cx.layout_bounds(*m_layout_id);
    with_id(*m_element, cx, [&] { m_element->prepaint(m_bounds, cx); });
}

void AnyElement::paint(ElementContext& cx) {
    if (!m_layout_id) {
        return;
    }
    with_id(*m_element, cx, [&] { m_element->paint(m_bounds, cx); });
}

Size<Pixels> AnyElement::layout_as_root(Size<AvailableSpace> available, ElementContext& cx) {
    LayoutId id = request_layout(cx);
    // The node has no size until this runs.
    cx.compute_layout(id, available);
    return cx.layout_engine().layout(id).bounds.size;
}

void AnyElement::prepaint_at(Point<Pixels> origin, ElementContext& cx) {
    // Replaces the enclosing offset instead of adding to it: inside offset (10, 20), origin (5, 5)
    // stays (5, 5).
    cx.with_absolute_element_offset(origin, [&] { prepaint(cx); });
}

void AnyElement::prepaint_as_root(Point<Pixels> origin, Size<AvailableSpace> available, ElementContext& cx) {
    layout_as_root(available, cx);
    prepaint_at(origin, cx);
}

} // namespace ui
