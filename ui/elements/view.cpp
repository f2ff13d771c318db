/*
 * Renders the view anew at each layout and forwards prepaint and paint to the resulting element,
 * all under the view's entity id. An empty result gets a default layout node and skips both later
 * phases.
 */
#include "ui/elements/view.h"

namespace ui {

LayoutId ViewElement::request_layout(ElementContext& cx) {
    return cx.with_view(m_view.entity_id(), [&] {
        m_element = m_view.render(cx.window(), cx.app());
        if (!m_element) {
            return cx.request_layout(LayoutStyle {});
        }
        return m_element.request_layout(cx);
    });
}

void ViewElement::prepaint(Bounds<Pixels>, ElementContext& cx) {
    if (m_element) {
        cx.with_view(m_view.entity_id(), [&] { m_element.prepaint(cx); });
    }
}

void ViewElement::paint(Bounds<Pixels>, ElementContext& cx) {
    if (m_element) {
        cx.with_view(m_view.entity_id(), [&] { m_element.paint(cx); });
    }
}

} // namespace ui
