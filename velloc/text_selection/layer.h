#pragma once

// The window's pointer front end for the text selection: an invisible element that the window
// root renders as its first child. Its prepaint keeps the window's `WindowSelectionState` alive
// and restarts the paint-order numbering of participants; its paint queues the after-paint step
// (dropping participants that stopped painting, re-resolving the head when content moved under
// a drag) and registers the listeners that turn presses, multi-clicks, drags, wheel events,
// long presses and touch drags into selection changes. Main thread only.

#include "ui/elements/element.h"
#include "ui/elements/element_id.h"

namespace velloc {

class TextSelectionLayer final : public ui::Element {
public:
    const ui::ElementId* element_id() const override { return &m_id; }
    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    ui::ElementId m_id { "window-text-selection" };
    struct Prepainted;
    std::shared_ptr<Prepainted> m_prepainted;
};

} // namespace velloc
