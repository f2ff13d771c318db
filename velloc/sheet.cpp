/*
 * Builds the sheet's element tree once per render: a window-sized host that carries the key
 * context and the Cancel action, in it the optional backdrop layer and then the content, all
 * inside a focus trap. Callbacks live behind a shared pointer, so the listeners put into the tree
 * keep working after the sheet itself has been consumed. Cancel and a left press on the backdrop
 * both end in the same close call.
 */
#include "velloc/sheet.h"

#include "ui/app.h"
#include "ui/elements/anchored.h"
#include "ui/elements/view.h"
#include "velloc/actions.h"
#include "velloc/focus_trap.h"
#include "velloc/styled.h"

namespace velloc {

Sheet::Sheet(ui::App& app) : m_focus_handle(app.new_focus_handle()) {}

ui::AnyElement Sheet::render(ui::Window& window, ui::App&) && {
    // The listeners below hold this pointer, not the sheet, because render consumes the sheet and
    // they run later.
    std::shared_ptr<const Callbacks> callbacks = m_callbacks;
    ui::Size<ui::Pixels> viewport = window.viewport_size();
    ui::Div host = ui::div()
                       .id("sheet-host")
                       .absolute()
                       .top(ui::px(0))
                       .left(ui::px(0))
                       .w(viewport.width)
                       .h(viewport.height)
                       .key_context(parsed_context("Sheet"))
                       .on_action<Cancel>([callbacks](const Cancel&, ui::Window& w, ui::App& app) {
                           // Whatever handles Cancel further out still gets it.
                           app.propagate();
                           callbacks->close(w, app);
                       });
    if (m_backdrop) {
        ui::Div layer = ui::div().absolute().inset_0();
        if (m_overlay) {
            layer = std::move(layer).on_any_mouse_down(
                [callbacks, top = m_backdrop_top, closable = m_overlay_closable](
                    const ui::MouseDownEvent& event, ui::Window& w, ui::App& app) {
                    // With a top of 40, a press at y 39 returns before propagation is stopped and
                    // so goes on to what lies behind; y 40 counts as the backdrop.
                    if (top && event.position.y < *top) {
                        return;
                    }
                    // Stopped for all buttons and also when the overlay is not closable, so such
                    // presses are swallowed without closing.
                    app.stop_propagation();
                    if (event.button == ui::MouseButton::Left && closable) {
                        callbacks->close(w, app);
                    }
                });
        }
        // Added before the content, so the content paints over it.
        host = std::move(host).child(std::move(layer).child(std::move(m_backdrop)));
    }
    if (m_content) {
        host = std::move(host).child(std::move(m_content));
    }
    // Merged last, so the caller's style wins over the position and size set above.
    host = refine_style(std::move(host), m_style);
    return ui::into_any_element(
        ui::anchored().child(focus_trap_container(std::move(host), "sheet", m_focus_handle)));
}

ui::AnyElement Sheet::into_element() && {
    return ui::component(std::move(*this));
}

} // namespace velloc
