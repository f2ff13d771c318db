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

ui::AnyElement touch_selection_menu(ui::Window& window, ui::App& app) {
    std::optional<velloc::TouchSelectionSnapshot> snapshot =
        velloc::TextSelection::touch_selection(window, app);
    std::optional<ui::Bounds<ui::Pixels>> around =
        snapshot && snapshot->visible ? velloc::TouchSelectionSnapshot::bounds(*snapshot) : std::nullopt;
    if (!around) {
        return ui::into_any_element(ui::div());
    }
    const Theme& theme = Theme::global(app);
    // Above the selection, or below it when there is no room above.
    ui::Pixels top = around->top() - ui::px(menu_height_px + menu_gap_px);
    if (top < ui::px(0)) {
        top = around->bottom() + ui::px(menu_gap_px);
    }
    auto copy = [](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
        std::string text = velloc::TextSelection::selected_text(w, app);
        if (!text.empty()) {
            app.write_to_clipboard(ui::ClipboardItem::plain(text));
        }
        velloc::TextSelection::close_edit_menu(w, app);
    };
    auto select_all = [](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
        velloc::TextSelection::select_all(w, app);
    };
    // Registered every frame, so that a press on the menu does not clear the selection.
    auto register_area = ui::canvas(
                             [](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
                                 velloc::TextSelection::register_touch_ui(bounds, cx.window(), cx.app());
                             },
                             [](ui::Bounds<ui::Pixels>, ui::ElementContext&) {})
                             .absolute()
                             .inset_0();
    // Kept inside the window, so a selection at its right edge still shows the whole menu.
    return ui::into_any_element(
        ui::anchored()
            .position({ around->left(), top })
            .snap_to_window_with_margin(ui::px(menu_window_margin_px))
            .child(ui::div()
                       .id("kit-touch-selection-menu")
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
                       .occlude()
                       .child(std::move(register_area))
                       .child(Button("kit-touch-copy").label("Copy").on_click(copy))
                       .child(Button("kit-touch-select-all").label("Select All").on_click(select_all))));
}

} // namespace kit
