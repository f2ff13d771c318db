#pragma once

// The scrollbar of a text area or code editor. It measures nothing itself: it shows the widget
// layer's overlay scrollbar over the field's scroll handle, with the scroll area and content
// size that the field's text element wrote in the same frame, and it moves the handle to the
// offset that prepaint settled on. The widget layer registers how the bar is built
// (`EditorScrollbarFactory`), since the input layer sits below it.

#include <functional>

#include "ui/app.h"
#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/elements/scroll_handle.h"
#include "ui/entity.h"

namespace velloc {

class InputBaseState;

// An app global: the bar over `handle` in `area`, showing `content`; vertical only under soft wrap.
struct EditorScrollbarFactory {
    std::function<ui::AnyElement(const ui::ScrollHandle& handle, ui::Bounds<ui::Pixels> area,
                                 ui::Size<ui::Pixels> content, bool vertical_only)>
        make;
};

class EditorScrollbar final : public ui::Element {
public:
    explicit EditorScrollbar(ui::WeakEntity<InputBaseState> state) : m_state(std::move(state)) {}

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    ui::WeakEntity<InputBaseState> m_state;
    ui::AnyElement m_bar;
};

} // namespace velloc
