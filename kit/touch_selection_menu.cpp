/*
 * Draws the Copy and Select All card for touch selections. `touch_edit_menu` does the placing and
 * drawing for any caller that supplies ids, handlers and the bounds to stay clear of.
 * `touch_selection_menu` calls it for the window's own text selection, or returns an empty element
 * when that selection has no visible touch handles or no bounds.
 */
#include "kit/touch_selection_menu.h"

#include "kit/button.h"
#include "kit/theme.h"
#include "ui/app.h"
#include "ui/elements/anchored.h"
#include "ui/elements/canvas.h"
#include "ui/elements/div.h"
#include "velloc/text_selection/text_selection.h"

namespace kit {

namespace {
constexpr float menu_height_px = 36;
// Clear of the handles' knobs (10 px beyond the carets) with room to spare.
constexpr float menu_gap_px = 14;
constexpr float menu_window_margin_px = 4;
} // namespace

// Takes the menu by value because its two click handlers are moved into the buttons.
ui::AnyElement touch_edit_menu(TouchEditMenu menu, ui::Bounds<ui::Pixels> around, ui::App& app) {
    const Theme& theme = Theme::global(app);
    // Above the selection, or below it when there is no room above.
    ui::Pixels top = around.top() - ui::px(menu_height_px + menu_gap_px);
    // The card needs 36 + 14 = 50 px above the selection. A selection from y 80 puts it at 30; one
    // from y 40 to 60 would give -10, so the card goes to 60 + 14 = 74 instead.
    if (top < ui::px(0)) {
        top = around.bottom() + ui::px(menu_gap_px);
    }
    // Registered every frame, so that a press on the menu does not clear the selection.
    auto register_area = ui::canvas(
                             [](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
                                 // The canvas is an absolute child with zero insets, so these
                                 // bounds are the card's own, known only once it is laid out.
                                 velloc::TextSelection::register_touch_ui(bounds, cx.window(), cx.app());
                             },
                             [](ui::Bounds<ui::Pixels>, ui::ElementContext&) {})
                             .absolute()
                             .inset_0();
    auto card = ui::div()
                    .id(menu.id)
                    .h(ui::px(menu_height_px))
                    .flex()
                    .flex_row()
                    .gap(ui::px(4))
                    .p(ui::px(2))
                    .rounded(ui::px(theme.radius))
                    .border_1()
                    .border_color(theme.colors.border)
                    .bg(theme.colors.popover)
                    .shadow({ ui::BoxShadow {
                        ui::hsla(0, 0, 0, 0.18f), { ui::px(0), ui::px(4) }, ui::px(14), ui::px(0) } })
                    .occlude();
    // Works together with `focusable` on the buttons below: this covers presses anywhere on the
    // card, including its padding and the gap between the buttons, and the buttons themselves
    // refuse focus.
    if (menu.keep_focus) {
        card = std::move(card).on_any_mouse_down(
            [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.prevent_default(); });
    }
    // Kept inside the window, so a selection at its right edge still shows the whole menu.
    return ui::into_any_element(ui::anchored()
                                    .position({ around.left(), top })
                                    .snap_to_window_with_margin(ui::px(menu_window_margin_px))
                                    .child(std::move(card)
                                               .child(std::move(register_area))
                                               .child(Button(menu.copy_id)
                                                          .label("Copy")
                                                          .focusable(!menu.keep_focus)
                                                          .on_click(std::move(menu.copy)))
                                               .child(Button(menu.select_all_id)
                                                          .label("Select All")
                                                          .focusable(!menu.keep_focus)
                                                          .on_click(std::move(menu.select_all)))));
}

ui::AnyElement touch_selection_menu(ui::Window& window, ui::App& app) {
    std::optional<velloc::TouchSelectionSnapshot> snapshot =
        velloc::TextSelection::touch_selection(window, app);
    // The tests run left to right, so an absent snapshot is never dereferenced. An absent one, a
    // hidden one and one without bounds all end as an empty value.
    std::optional<ui::Bounds<ui::Pixels>> around =
        snapshot && snapshot->visible ? velloc::TouchSelectionSnapshot::bounds(*snapshot) : std::nullopt;
    if (!around) {
        return ui::into_any_element(ui::div());
    }
    auto copy = [](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
        // Read at the click rather than captured when the menu was drawn, so the copy holds what
        // is selected at that moment.
        std::string text = velloc::TextSelection::selected_text(w, app);
        // An empty selection leaves the clipboard's present content alone; the menu closes either
        // way.
        if (!text.empty()) {
            app.write_to_clipboard(ui::ClipboardItem::plain(text));
        }
        velloc::TextSelection::close_edit_menu(w, app);
    };
    // Unlike Copy, this handler does not close the menu itself, so the new selection can be copied
    // next.
    auto select_all = [](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
        velloc::TextSelection::select_all(w, app);
    };
    // `keep_focus` is left at its default of false, so here the buttons can take focus and presses
    // keep their default action.
    return touch_edit_menu({ .id = "kit-touch-selection-menu",
                             .copy_id = "kit-touch-copy",
                             .select_all_id = "kit-touch-select-all",
                             .copy = copy,
                             .select_all = select_all },
                           *around, app);
}

} // namespace kit
