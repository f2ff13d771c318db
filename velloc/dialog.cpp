/*
 * Turns a dialog's settings into a full-window host layer, and supplies the controls that open and
 * close it. Cancel and Confirm actions and presses on the backdrop all reach one shared set of
 * handlers, which outlives the builder because the listeners hold it. The open state sits in a
 * handle shared with the opener, or with the caller, who learns of a change by callback and passes
 * the new value on the next build. A close control never touches the dialog: it dispatches Cancel
 * from an anchor in its own subtree, and the host's listener does the rest.
 */
#include "velloc/dialog.h"

#include "ui/app.h"
#include "ui/elements/anchored.h"
#include "ui/elements/deferred.h"
#include "ui/elements/view.h"
#include "velloc/actions.h"
#include "velloc/focus_trap.h"
#include "velloc/styled.h"
#include "velloc/ui_role.h"

namespace velloc {

// The defaults let `close` call these four without a test, since calling an empty `std::function`
// throws. `on_open_change` may stay empty and is tested instead.
struct Dialog::Handlers {
    DialogVeto on_ok { [](const ui::ClickEvent&, ui::Window&, ui::App&) { return true; } };
    DialogVeto on_cancel { [](const ui::ClickEvent&, ui::Window&, ui::App&) { return true; } };
    ClickHandler on_close { [](const ui::ClickEvent&, ui::Window&, ui::App&) {} };
    DialogRequestClose request_close { [](bool, ui::Window&, ui::App&) {} };
    std::optional<DialogHandle> handle;
    DialogOpenChange on_open_change;

    // The one way a dialog closes.
    void close(DialogChangeReason reason, ui::Window& window, ui::App& app) const {
        // Closing by key or backdrop has no click behind it, so the callbacks get a blank event
        // and can't rely on its position.
        ui::ClickEvent click {};
        bool confirmed = reason == DialogChangeReason::Confirm;
        // Only Confirm asks `on_ok`; Cancel and Backdrop both ask `on_cancel`.
        const DialogVeto& veto = confirmed ? on_ok : on_cancel;
        if (!veto(click, window, app)) {
            return;
        }
        // A handle takes precedence: its own callback reports the change, and `on_open_change` is
        // not called.
        if (handle) {
            handle->set_open(false, reason, window, app);
        } else if (on_open_change) {
            on_open_change(false, reason, window, app);
        }
        // These run even if the handle was already closed, because `set_open` then returns early
        // without stopping this sequence.
        request_close(confirmed, window, app);
        on_close(click, window, app);
    }
};

void DialogHandle::set_open(bool open, DialogChangeReason reason, ui::Window& window, ui::App& app) const {
    // The flag is stored before the callback runs, so a callback that calls `set_open(false)`
    // again while closing finds false already there and returns instead of recursing.
    bool previous = std::exchange(*m_open, open);
    if (previous == open) {
        return;
    }
    // A copy: the callback may replace itself or change the state again.
    std::shared_ptr<const DialogOpenChange> callback = *m_on_change;
    if (callback) {
        (*callback)(open, reason, window, app);
    }
    window.refresh();
}

// Each construction makes a new focus handle; a caller that rebuilds the dialog and needs a stable
// one passes its own through `focus_handle`.
Dialog::Dialog(ui::App& app)
    : m_focus_handle(app.new_focus_handle()), m_handlers(std::make_shared<Handlers>()) {}

Dialog&& Dialog::on_ok(DialogVeto handler) && {
    m_handlers->on_ok = std::move(handler);
    return std::move(*this);
}

Dialog&& Dialog::on_cancel(DialogVeto handler) && {
    m_handlers->on_cancel = std::move(handler);
    return std::move(*this);
}

Dialog&& Dialog::on_close(ClickHandler handler) && {
    m_handlers->on_close = std::move(handler);
    return std::move(*this);
}

// The handler's flag is true only for Confirm. It runs after the state change and before
// `on_close`.
Dialog&& Dialog::request_close(DialogRequestClose handler) && {
    m_handlers->request_close = std::move(handler);
    return std::move(*this);
}

namespace {

// Lays out, prepaints and paints its child in place, as if it were not there, and notes where
// the child went: presses there are the content's, not the backdrop's, even where the content
// lets the pointer through.
class ContentBounds final : public ui::Element {
public:
    ContentBounds(ui::AnyElement child, std::shared_ptr<std::optional<ui::Bounds<ui::Pixels>>> cell)
        : m_child(std::move(child)), m_cell(std::move(cell)) {}

    ui::LayoutId request_layout(ui::ElementContext& cx) override { return m_child.request_layout(cx); }
    // The child's bounds are read after its prepaint, and the rectangle passed in is ignored. The
    // backdrop's listener reads the cell at press time, so it sees the latest layout.
    void prepaint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) override {
        m_child.prepaint(cx);
        *m_cell = m_child.bounds();
    }
    void paint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) override { m_child.paint(cx); }

private:
    ui::AnyElement m_child;
    std::shared_ptr<std::optional<ui::Bounds<ui::Pixels>>> m_cell;
};

} // namespace

ui::AnyElement Dialog::render(ui::Window& window, ui::App&) && {
    // With a handle set, its flag decides and `m_open` is ignored.
    bool open = m_handle ? m_handle->is_open() : m_open;
    if (!open) {
        return ui::into_any_element(ui::div());
    }
    // Filled in only now, so the setters may be called in any order; the listeners below share
    // this object through a const pointer.
    m_handlers->handle = m_handle;
    m_handlers->on_open_change = std::move(m_on_open_change);
    std::shared_ptr<const Handlers> handlers = m_handlers;

    ui::Size<ui::Pixels> viewport = window.viewport_size();
    ui::Div host = ui::div()
                       .id(ui::ElementId("dialog-host", m_id))
                       .absolute()
                       .top(ui::px(0))
                       .left(ui::px(0))
                       .w(viewport.width)
                       .h(viewport.height)
                       .flex()
                       .items_center()
                       .justify_center();
    if (m_role != Role::None) {
        host = std::move(host).role(to_ui_role(m_role));
    }
    // Without the key context, bindings that require it don't match here. The action listeners are
    // attached regardless, so a close control still works.
    if (m_keyboard) {
        host = std::move(host).key_context(parsed_context("Dialog"));
    }
    host = std::move(host)
               .on_action<Cancel>([handlers](const Cancel&, ui::Window& w, ui::App& app) {
                   handlers->close(DialogChangeReason::Cancel, w, app);
               })
               .on_action<Confirm>([handlers](const Confirm&, ui::Window& w, ui::App& app) {
                   handlers->close(DialogChangeReason::Confirm, w, app);
               });
    // Created before the backdrop, whose listener captures it, and filled later by
    // `ContentBounds`. Without content it stays empty and excludes no press.
    auto content_bounds = std::make_shared<std::optional<ui::Bounds<ui::Pixels>>>();
    if (m_backdrop) {
        bool closes = m_dismissable && m_overlay_closable;
        ui::Pixels top = m_backdrop_top;
        host = std::move(host).child(
            ui::div()
                .absolute()
                .inset_0()
                .on_any_mouse_down([handlers, closes, top, content_bounds](const ui::MouseDownEvent& event,
                                                                           ui::Window& w, ui::App& app) {
                    // With a top of 40, a press at y 39 is left to propagate and one at y 40 is
                    // handled.
                    if (event.position.y < top ||
                        (*content_bounds && (*content_bounds)->contains(event.position))) {
                        return;
                    }
                    // Stopped even when the press closes nothing, as with a right click or a
                    // dialog that can't be dismissed, so it doesn't carry on past the backdrop.
                    app.stop_propagation();
                    if (event.button == ui::MouseButton::Left && closes) {
                        handlers->close(DialogChangeReason::Backdrop, w, app);
                    }
                })
                .child(std::move(m_backdrop)));
    }
    if (m_content) {
        host = std::move(host).child(ContentBounds(std::move(m_content), content_bounds));
    }
    // Unlike the content, these children aren't recorded in `content_bounds`, so a press on one
    // that lets the pointer through counts as a backdrop press.
    for (ui::AnyElement& child : m_children) {
        host = std::move(host).child(std::move(child));
    }
    host = refine_style(std::move(host), m_style);
    auto trap = focus_trap_container(std::move(host), fmt::format("dialog-{}", m_id), m_focus_handle);
    // A larger id gives a higher priority: 0 gives 10, 3 gives 13. The sum must fit in an
    // `int32_t`.
    return ui::into_any_element(
        ui::deferred(ui::anchored().child(std::move(trap))).with_priority(int32_t(m_id + 10)));
}

ui::AnyElement Dialog::into_element() && {
    return ui::component(std::move(*this));
}

ui::AnyElement DialogTrigger::render(ui::Window&, ui::App&) && {
    return ui::into_any_element(
        ui::div()
            .on_mouse_down(ui::MouseButton::Left,
                           [handle = m_handle, on_open = m_on_open](const ui::MouseDownEvent&, ui::Window& w,
                                                                    ui::App& app) {
                               if (handle) {
                                   handle->set_open(true, DialogChangeReason::Trigger, w, app);
                               }
                               // Runs on each left press, even when the handle was already open
                               // and `set_open` did nothing.
                               if (on_open) {
                                   on_open(w, app);
                               }
                               app.stop_propagation();
                           })
            .child(std::move(m_child)));
}

ui::AnyElement DialogTrigger::into_element() && {
    return ui::component(std::move(*this));
}

DialogClose&& DialogClose::trigger(Button button) && {
    // Replaces any click handler the button already had. The target is captured as a shared
    // pointer because the anchor is only stored in it at render.
    m_trigger = std::move(button).on_click([target = m_target](const ui::ClickEvent&, ui::Window& w,
                                                               ui::App& app) { activate(target, w, app); });
    return std::move(*this);
}

void DialogClose::activate(const Target& target, ui::Window& window, ui::App&) {
    // Covers both a null pointer and an anchor not yet set by `render`; either way Cancel goes
    // through the window instead.
    if (target && *target) {
        (*target)->dispatch_action(Cancel(), window);
    } else {
        window.dispatch_action(Cancel());
    }
}

ui::AnyElement DialogClose::render(ui::Window& window, ui::App& app) && {
    ui::ElementContext& cx = ui::current_element_context(window);
    // Kept as element state, so later frames reuse the handle made on the first.
    ui::FocusHandle anchor = cx.with_global_id(ui::ElementId("dialog-close-anchor"), [&] {
        return *cx.element_state<ui::FocusHandle>([&] { return app.new_focus_handle(); });
    });
    *m_target = anchor;
    // The zero-sized, absolutely placed child ties the anchor to this spot in the tree without
    // taking up room, so Cancel dispatched from it passes through the enclosing dialog.
    ui::Div container = ui::div()
                            .id("dialog-close")
                            .child(ui::div().absolute().w(ui::px(0)).h(ui::px(0)).track_focus(anchor));
    // With a trigger, only the button closes; a click listener on the container as well would
    // dispatch Cancel twice for one click.
    if (m_trigger) {
        container = std::move(container).child(std::move(*m_trigger));
    } else {
        container =
            std::move(container).on_click([target = m_target](const ui::ClickEvent&, ui::Window& w,
                                                              ui::App& app) { activate(target, w, app); });
    }
    for (ui::AnyElement& child : m_children) {
        container = std::move(container).child(std::move(child));
    }
    return ui::into_any_element(refine_style(std::move(container), m_style));
}

ui::AnyElement DialogClose::into_element() && {
    return ui::component(std::move(*this));
}

ui::AnyElement DialogTitle::into_element() && {
    return ui::into_any_element(refine_style(std::move(m_base), m_style));
}

ui::AnyElement DialogDescription::into_element() && {
    return ui::into_any_element(refine_style(std::move(m_base), m_style));
}

} // namespace velloc
