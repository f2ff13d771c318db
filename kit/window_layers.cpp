/*
 * Keeps a window's open dialogs and its one sheet as builders with focus and selection state, and
 * turns them into elements on each render. The free functions find the window's WindowLayers
 * through a global map of weak handles and change it inside an entity update. Opening a layer
 * saves the current focus and moves it to the layer; closing gives it back. Both clear the text
 * selection and ask for a redraw with cx.notify. Dialogs and the sheet take their opening numbers
 * from one counter, and render sorts by it to place them in a single stack.
 */
#include "kit/window_layers.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "kit/theme.h"
#include "kit/touch_selection_menu.h"
#include "ui/app.h"
#include "ui/elements/deferred.h"
#include "velloc/motion/effect_transition.h"
#include "velloc/sheet.h"
#include "velloc/styled.h"
#include "velloc/text_selection/text_selection.h"

namespace kit {
namespace {

using namespace std::chrono_literals;

constexpr auto dialog_enter = 160ms;
constexpr auto sheet_enter = 200ms;

// A dialog's paint priority is its number plus 10; a sheet takes the same at its place.
int32_t layer_priority(uint64_t position) {
    // Positions start at 1, so a sheet with one dialog over it gets 11 and the dialog 12.
    return static_cast<int32_t>(position + 10);
}

// Which window each kit state belongs to, so that `open_dialog(window)` finds it.
struct KitWindows {
    // Weak, so that the map does not keep the state of a closed window alive. An entry may
    // therefore have expired by the time it is looked up.
    std::unordered_map<ui::WindowId, ui::WeakEntity<WindowLayers>> layers;
};

// An empty `focus` means that nothing had the focus when the layer opened. Blurring then returns
// to that state instead of leaving the focus on the handle of a removed layer.
void restore(std::optional<ui::FocusHandle> focus, ui::Window& window) {
    if (focus) {
        window.focus(*focus);
    } else {
        window.blur();
    }
}

} // namespace

WindowLayers::WindowLayers(ui::Window& window, ui::Context<WindowLayers>& cx) : m_window(window.handle()) {
    auto& windows = cx.app().default_global<KitWindows>().layers;
    // Expired entries are dropped here, when another window registers. The assignment below
    // replaces an earlier entry under the same window id.
    std::erase_if(windows, [](const auto& entry) { return !entry.second.upgrade(); });
    windows[window.handle().window_id()] = cx.weak_entity();
    // The callback holds a weak handle, so observing the selection does not keep this state alive;
    // once the state is gone the update does nothing.
    m_touch_selection =
        velloc::TextSelection::observe_touch_selection(window, cx, [weak = cx.weak_entity()](ui::App& app) {
            (void)weak.update(app, [](WindowLayers&, ui::Context<WindowLayers>& cx) { cx.notify(); });
        });
}

std::optional<ui::Entity<WindowLayers>> WindowLayers::of(ui::Window& window, ui::App& app) {
    KitWindows* windows = app.try_global<KitWindows>();
    if (!windows) {
        return std::nullopt;
    }
    auto it = windows->layers.find(window.handle().window_id());
    if (it == windows->layers.end()) {
        return std::nullopt;
    }
    // Upgrading an expired entry gives an empty result too, so callers treat a closed window like
    // one that never had layers.
    return it->second.upgrade();
}

void WindowLayers::open_dialog(DialogBuilder builder, bool alert, ui::Window& window,
                               ui::Context<WindowLayers>& cx) {
    // The focus to restore is read before the next statement moves the focus; read later, it would
    // be the dialog's own handle. The id names this dialog alone, while the opening number is
    // shared with sheets.
    ActiveDialog active { m_next_dialog_id++, m_next_opened++, std::move(builder), alert,
                          cx.focus_handle(),  window.focused() };
    window.focus(active.focus);
    m_dialogs.push_back(std::move(active));
    velloc::TextSelection::clear(window, cx);
    cx.notify();
}

// Closes the last opened dialog and runs its on_close handler itself. A close that comes from the
// dialog element goes through remove_dialog instead, which runs no handler.
void WindowLayers::close_dialog(ui::Window& window, ui::Context<WindowLayers>& cx) {
    if (m_dialogs.empty()) {
        return;
    }
    // Moved out before the pop, because the builder and the saved focus are still needed below.
    // When the handler runs, the dialog is off the stack and the focus has been given back.
    ActiveDialog top = std::move(m_dialogs.back());
    m_dialogs.pop_back();
    restore(top.restore_focus, window);
    velloc::TextSelection::clear(window, cx);
    // Handlers are not stored, just the builder, so it runs once more to get on_close. The rest of
    // what it builds is thrown away.
    Dialog built = top.builder(Dialog(), window, cx);
    if (built.m_on_close) {
        built.m_on_close(ui::ClickEvent {}, window, cx);
    }
    cx.notify();
}

// Removes a dialog from any place in the stack; an id that is already gone is ignored. If A saved
// the focus of a text field and B, opened over it, saved A's focus, removing A hands the text
// field to B, so closing B later does not focus the removed A. The caller has to call notify, as
// there is no Context here.
void WindowLayers::remove_dialog(uint64_t id, ui::Window& window) {
    auto it = std::ranges::find_if(m_dialogs, [&](const ActiveDialog& d) { return d.id == id; });
    if (it == m_dialogs.end()) {
        return;
    }
    // Only the topmost dialog's focus was saved over the others'.
    if (it + 1 == m_dialogs.end()) {
        restore(it->restore_focus, window);
    } else {
        (it + 1)->restore_focus = it->restore_focus;
    }
    m_dialogs.erase(it);
    velloc::TextSelection::clear(window, window.app());
}

void WindowLayers::open_sheet(SheetBuilder builder, ui::Window& window, ui::Context<WindowLayers>& cx) {
    // A sheet that replaces another inherits its saved focus. The focus is probably inside the old
    // sheet by now, and that handle would be useless once the old sheet is gone.
    std::optional<ui::FocusHandle> restore_focus = m_sheet ? m_sheet->restore_focus : window.focused();
    // The new opening number puts a replacement at the top of the stack, not at the old sheet's
    // place.
    m_sheet =
        ActiveSheet { m_next_opened++, std::move(builder), cx.focus_handle(), std::move(restore_focus) };
    window.focus(m_sheet->focus);
    velloc::TextSelection::clear(window, cx);
    cx.notify();
}

void WindowLayers::close_sheet(ui::Window& window, ui::Context<WindowLayers>& cx) {
    remove_sheet(window);
    cx.notify();
}

// Shared by close_sheet and the close callback of the rendered sheet; both call notify afterwards.
void WindowLayers::remove_sheet(ui::Window& window) {
    if (!m_sheet) {
        return;
    }
    velloc::TextSelection::clear(window, window.app());
    if (m_sheet->restore_focus) {
        // Copied first, because the reset destroys the handle stored in the sheet.
        ui::FocusHandle focus = *m_sheet->restore_focus;
        m_sheet.reset();
        window.focus(focus);
    } else {
        m_sheet.reset();
        window.blur();
    }
}

ui::AnyElement WindowLayers::render_dialog(const ActiveDialog& active, uint64_t position, ui::Window& window,
                                           ui::Context<WindowLayers>& cx) {
    const Theme& theme = Theme::global(cx);
    // The builder runs on each render and again in close_dialog, so it must give a complete dialog
    // every time it is called.
    Dialog built = active.builder(Dialog(), window, cx);
    // The element ids use the dialog's own id, not its position. When a lower dialog closes, the
    // positions above it shift, but the panel keeps its state and its enter animation does not
    // start again.
    ui::Div panel = ui::div()
                        .id(ui::ElementId("kit-dialog-panel", active.id))
                        .occlude()
                        .flex()
                        .flex_col()
                        .gap(ui::px(8))
                        .w(ui::px(400))
                        .p(ui::px(16))
                        .rounded(ui::px(theme.radius * 2))
                        .bg(theme.colors.popover)
                        .text_color(theme.colors.popover_foreground)
                        .shadow(velloc::ShadowTokens::elevations(ui::hsla(0, 0, 0, 0.25f)).lg);
    // Applied after the defaults above, so that the builder's own panel style can override them.
    panel = velloc::refine_style(std::move(panel), built.m_panel_style);
    for (ui::AnyElement& child : built.m_body) {
        panel = std::move(panel).child(std::move(child));
    }
    if (built.m_footer) {
        panel = std::move(panel).child(std::move(built.m_footer));
    }
    auto animated = velloc::EffectTransition(dialog_enter)
                        .ease(velloc::ease_out_cubic)
                        .fade(0, 1)
                        .slide_y(8, 0)
                        .apply(std::move(panel), ui::ElementId("kit-dialog-enter", active.id));

    // Copied for the callback below, which can run after `active` has moved or gone from
    // m_dialogs. Looking the dialog up by id stays correct when others have closed meanwhile.
    uint64_t id = active.id;
    // The dialog's number is its place in the stack, and so is its paint priority: a counter
    // would climb past the tooltips' and the menus' priorities in a long session.
    velloc::Dialog dialog =
        velloc::Dialog(cx)
            .id(position)
            .focus_handle(active.focus)
            .keyboard(built.m_keyboard)
            .overlay_closable(built.m_overlay_closable)
            .backdrop(ui::div().size_full().bg(theme.colors.overlay))
            .content(velloc::TextSelectionScopeMarker(ui::into_any_element(std::move(animated)),
                                                      active.selection_scope))
            .on_open_change([weak = cx.weak_entity(), id](bool open, velloc::DialogChangeReason,
                                                          ui::Window& w, ui::App& app) {
                // Opening is done by open_dialog alone, so a report that the dialog opened needs
                // no action.
                if (!open) {
                    (void)weak.update(app, [&](WindowLayers& layers, ui::Context<WindowLayers>& lcx) {
                        layers.remove_dialog(id, w);
                        lcx.notify();
                    });
                }
            });
    if (built.m_on_ok) {
        dialog = std::move(dialog).on_ok(std::move(built.m_on_ok));
    }
    if (built.m_on_cancel) {
        dialog = std::move(dialog).on_cancel(std::move(built.m_on_cancel));
    }
    if (built.m_on_close) {
        dialog = std::move(dialog).on_close(std::move(built.m_on_close));
    }
    // Either the caller, through open_alert_dialog, or the builder can make the dialog an alert;
    // one of the two is enough.
    if (active.alert || built.m_alert) {
        dialog = std::move(dialog).role(velloc::Role::AlertDialog).dismissable(false);
    }
    return std::move(dialog).into_element();
}

ui::AnyElement WindowLayers::render_sheet(const ActiveSheet& active, uint64_t position, ui::Window& window,
                                          ui::Context<WindowLayers>& cx) {
    const Theme& theme = Theme::global(cx);
    Sheet built = active.builder(Sheet(), window, cx);
    // A fixed id is enough for the panel, since a window holds at most one sheet.
    ui::Div panel = ui::div()
                        .id("kit-sheet-panel")
                        .occlude()
                        .flex()
                        .flex_col()
                        .gap(ui::px(8))
                        .w(built.m_width)
                        .h_full()
                        .p(ui::px(16))
                        .bg(theme.colors.background)
                        .text_color(theme.colors.foreground)
                        .border_l_1()
                        .border_color(theme.colors.border)
                        .shadow(velloc::ShadowTokens::elevations(ui::hsla(0, 0, 0, 0.2f)).lg);
    panel = velloc::refine_style(std::move(panel), built.m_panel_style);
    for (ui::AnyElement& child : built.m_body) {
        panel = std::move(panel).child(std::move(child));
    }
    // The slide starts one panel width away, so a 300 px sheet moves from 300 to 0. Each opening
    // has a new focus handle, and keying the animation by its id makes a replacement sheet slide
    // in too.
    auto animated = velloc::EffectTransition(sheet_enter)
                        .ease(velloc::ease_out_cubic)
                        .slide_x(built.m_width.value, 0)
                        .apply(std::move(panel), ui::ElementId("kit-sheet-enter", active.focus.id()));
    auto close = [weak = cx.weak_entity()](ui::Window& w, ui::App& app) {
        (void)weak.update(app, [&](WindowLayers& layers, ui::Context<WindowLayers>& lcx) {
            layers.remove_sheet(w);
            lcx.notify();
        });
    };
    ui::AnyElement sheet =
        velloc::Sheet(cx)
            .focus_handle(active.focus)
            .backdrop(ui::div().size_full().bg(theme.colors.overlay))
            .content(velloc::TextSelectionScopeMarker(ui::into_any_element(std::move(animated)),
                                                      active.selection_scope))
            .request_close(close)
            .style(ui::StyleRefinement().flex().flex_row().justify_end())
            .into_element();
    // Layered like a dialog at the same place in the stack.
    return ui::into_any_element(ui::deferred(std::move(sheet)).with_priority(layer_priority(position)));
}

ui::AnyElement WindowLayers::render(ui::Window& window, ui::Context<WindowLayers>& cx) {
    // The sheet and the dialogs stack in the order they opened.
    std::vector<std::pair<uint64_t, const ActiveDialog*>> stack;
    // A null dialog pointer stands for the sheet. The other pointers lead into m_dialogs, which
    // must not change while the builders run in the loop below.
    stack.reserve(m_dialogs.size() + 1);
    if (m_sheet) {
        stack.emplace_back(m_sheet->opened, nullptr);
    }
    for (const ActiveDialog& dialog : m_dialogs) {
        stack.emplace_back(dialog.opened, &dialog);
    }
    // Opening numbers are unique across both kinds, so the order is fully determined. A dialog
    // opened as 4, a sheet as 6 and a dialog as 9 get positions 1, 2 and 3.
    std::ranges::sort(stack, {}, &std::pair<uint64_t, const ActiveDialog*>::first);
    ui::Div layer = ui::div().size_full();
    uint64_t position = 0;
    for (const auto& entry : stack) {
        const ActiveDialog* dialog = entry.second;
        ++position;
        layer = std::move(layer).child(dialog ? render_dialog(*dialog, position, window, cx)
                                              : render_sheet(*m_sheet, position, window, cx));
    }
    layer = std::move(layer).child(touch_selection_menu(window, cx));
    return ui::into_any_element(std::move(layer));
}

void WindowLayers::before_render(ui::Window& window, ui::Context<WindowLayers>& cx) {
    // Set before the render so that lengths given in rem follow the theme's current font size.
    window.set_rem_size(ui::px(Theme::global(cx).font_size));
    // With no layer open the root scope becomes active again.
    velloc::TextSelectionScopeId top = !m_dialogs.empty() ? m_dialogs.back().selection_scope
                                       : m_sheet          ? m_sheet->selection_scope
                                                          : velloc::TextSelectionScopeId::root();
    velloc::TextSelection::activate_scope(top, window, cx);
}

void WindowLayers::style(ui::Div& root, ui::Window&, ui::Context<WindowLayers>& cx) {
    const Theme& theme = Theme::global(cx);
    root = std::move(root)
               .font_family(theme.font_family)
               .text_size(ui::px(theme.font_size))
               .text_color(theme.colors.foreground);
}

ui::AnyElement WindowLayers::wrap(ui::AnyElement root, velloc::Root&, ui::Window&,
                                  ui::Context<WindowLayers>&) {
    // Server-side decorations draw the window's frame and the views paint their own
    // background, so there is nothing to put around the root.
    return root;
}

// When the window has no layers, nothing opens and the builder is never called.
void open_dialog(ui::Window& window, ui::App& app, DialogBuilder builder) {
    if (auto layers = WindowLayers::of(window, app)) {
        layers->update(app, [&](WindowLayers& l, ui::Context<WindowLayers>& cx) {
            l.open_dialog(std::move(builder), false, window, cx);
        });
    }
}

void open_alert_dialog(ui::Window& window, ui::App& app, DialogBuilder builder) {
    if (auto layers = WindowLayers::of(window, app)) {
        layers->update(app, [&](WindowLayers& l, ui::Context<WindowLayers>& cx) {
            l.open_dialog(std::move(builder), true, window, cx);
        });
    }
}

void close_dialog(ui::Window& window, ui::App& app) {
    if (auto layers = WindowLayers::of(window, app)) {
        layers->update(app,
                       [&](WindowLayers& l, ui::Context<WindowLayers>& cx) { l.close_dialog(window, cx); });
    }
}

// False for a window without layers. An open sheet does not count.
bool has_active_dialog(ui::Window& window, ui::App& app) {
    auto layers = WindowLayers::of(window, app);
    return layers && layers->read(app).dialog_count() > 0;
}

// A sheet that is already open is replaced, not stacked under the new one.
void open_sheet(ui::Window& window, ui::App& app, SheetBuilder builder) {
    if (auto layers = WindowLayers::of(window, app)) {
        layers->update(app, [&](WindowLayers& l, ui::Context<WindowLayers>& cx) {
            l.open_sheet(std::move(builder), window, cx);
        });
    }
}

void close_sheet(ui::Window& window, ui::App& app) {
    if (auto layers = WindowLayers::of(window, app)) {
        layers->update(app,
                       [&](WindowLayers& l, ui::Context<WindowLayers>& cx) { l.close_sheet(window, cx); });
    }
}

} // namespace kit
