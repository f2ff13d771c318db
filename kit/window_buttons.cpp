/*
 * Builds the row of minimize, maximize and close buttons that the app draws for itself. For each
 * requested button `window_buttons` picks a glyph, label, id and hit area through the helpers,
 * then attaches the handlers that act on the window. The glyphs are stroked as paths at paint
 * time. Whether the window is maximized is read once per build and changes only the look and label
 * of the maximize button, not its action.
 */
#include "kit/window_buttons.h"

#include "kit/theme.h"
#include "ui/app.h"
#include "ui/elements/canvas.h"
#include "ui/elements/div.h"
#include "ui/scene/path.h"
#include "velloc/global_state.h"

namespace kit {

namespace {

// The glyph's box inside the button, and its stroke: 1 px lines, crisp at every scale.
constexpr float glyph_px = 10;

// `Restore` has no button of its own: it is the maximize button's glyph while the window is
// maximized.
enum class Glyph { Minimize, Maximize, Restore, Close };

void stroke_glyph(Glyph glyph, ui::Bounds<ui::Pixels> bounds, ui::Hsla colour, ui::ElementContext& cx) {
    // Centres the 10 px glyph: a box 28 px wide starting at x 100 gives 100 + (28 - 10) / 2 = 109.
    // An odd width such as 27 would give 108.5 and undo the half-pixel offsets below.
    float left = bounds.origin.x.value + (bounds.size.width.value - glyph_px) / 2;
    float top = bounds.origin.y.value + (bounds.size.height.value - glyph_px) / 2;
    auto at = [&](float x, float y) { return ui::Point<ui::Pixels> { ui::px(left + x), ui::px(top + y) }; };
    ui::PathBuilder path = ui::PathBuilder::stroke(ui::px(1));
    // Half-pixel offsets put the 1 px lines on whole pixels.
    switch (glyph) {
    // Centred on 7.5, the 1 px stroke fills the row from 7 to 8. The x ends stay whole because
    // they mark the line's length, not its thickness.
    case Glyph::Minimize:
        path.move_to(at(0, 7.5F)).line_to(at(glyph_px, 7.5F));
        break;
    // Lines centred on 0.5 and 9.5 have their outer edges at 0 and 10, so the square exactly fills
    // the glyph box.
    case Glyph::Maximize:
        path.move_to(at(0.5F, 0.5F))
            .line_to(at(9.5F, 0.5F))
            .line_to(at(9.5F, 9.5F))
            .line_to(at(0.5F, 9.5F))
            .line_to(at(0.5F, 0.5F));
        break;
    // Both windows are 7 px squares, the back one shifted 2 px right and 2 px up. Its outline
    // starts and ends on the front square's edge, so the covered corner is not drawn.
    case Glyph::Restore:
        // The front window, and the top and right edges of the one behind it.
        path.move_to(at(0.5F, 2.5F))
            .line_to(at(7.5F, 2.5F))
            .line_to(at(7.5F, 9.5F))
            .line_to(at(0.5F, 9.5F))
            .line_to(at(0.5F, 2.5F))
            .move_to(at(2.5F, 2.5F))
            .line_to(at(2.5F, 0.5F))
            .line_to(at(9.5F, 0.5F))
            .line_to(at(9.5F, 7.5F))
            .line_to(at(7.5F, 7.5F));
        break;
    // The second `move_to` lifts the pen, so the two diagonals are not joined along an edge.
    case Glyph::Close:
        path.move_to(at(0.5F, 0.5F)).line_to(at(9.5F, 9.5F)).move_to(at(9.5F, 0.5F)).line_to(at(0.5F, 9.5F));
        break;
    }
    // A path that cannot be built leaves the button without a glyph but still working.
    if (auto built = path.build()) {
        cx.paint_path(std::move(*built), colour);
    }
}

// Its own area, not the title bar's: the window acts on it at once even while its input waits.
ui::WindowHitArea hit_area_of(ui::WindowButton button) {
    switch (button) {
    case ui::WindowButton::Minimize:
        return ui::WindowHitArea::Minimize;
    case ui::WindowButton::Maximize:
        return ui::WindowHitArea::Maximize;
    case ui::WindowButton::Close:
        return ui::WindowHitArea::Close;
    }
    // Reached only by a value outside the three cases, which then claims no special area.
    return ui::WindowHitArea::Normal;
}

// The id does not depend on the maximized state, so the button stays the same element when its
// glyph changes. `buttons` should hold each kind once, as repeats would share an id.
const char* button_id(ui::WindowButton button) {
    switch (button) {
    case ui::WindowButton::Minimize:
        return "window-minimize";
    case ui::WindowButton::Maximize:
        return "window-maximize";
    case ui::WindowButton::Close:
        return "window-close";
    }
    return "window-button";
}

} // namespace

// Returns string literals, so the pointer stays valid for the whole run.
const char* window_button_label(ui::WindowButton button, bool maximized) {
    switch (button) {
    case ui::WindowButton::Minimize:
        return "Minimize";
    case ui::WindowButton::Maximize:
        return maximized ? "Restore" : "Maximize";
    case ui::WindowButton::Close:
        return "Close";
    }
    return "";
}

ui::AnyElement window_buttons(std::span<const ui::WindowButton> buttons, ui::Window& window, ui::App& app) {
    const ThemeColors& c = Theme::global(app).colors;
    bool maximized = window.is_maximized();
    ui::Div row = ui::div()
                      .id("window-buttons")
                      .flex()
                      .flex_row()
                      .items_center()
                      .flex_shrink_0()
                      .gap(ui::px(window_button_gap_px));
    // The buttons appear in the order of the span; an empty span gives an empty row.
    for (ui::WindowButton button : buttons) {
        // The order of the tests matters: minimize and close are settled first, so `maximized`
        // decides only for what is left, the maximize button.
        Glyph glyph = button == ui::WindowButton::Minimize ? Glyph::Minimize
                      : button == ui::WindowButton::Close  ? Glyph::Close
                      : maximized                          ? Glyph::Restore
                                                           : Glyph::Maximize;
        // Copied so that the paint callback, which runs after this function has returned, holds
        // its own colour and no reference into the theme.
        ui::Hsla ink = c.foreground;
        row = std::move(row).child(
            ui::div()
                .id(button_id(button))
                .role(ui::Role::Button)
                .aria_label(window_button_label(button, maximized))
                .window_hit_area(hit_area_of(button))
                .size(ui::px(window_button_size_px))
                .flex_shrink_0()
                .rounded(ui::px(window_button_size_px / 2))
                .hover([&](ui::StyleRefinement s) { return std::move(s).bg(c.secondary); })
                .active([&](ui::StyleRefinement s) { return std::move(s).bg(c.secondary_hover); })
                // The title bar under the button would take the press for a window move.
                .on_mouse_down(ui::MouseButton::Left,
                               [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
                                   velloc::GlobalState::suppress_text_selection_now(app);
                                   // Otherwise the press would also arm the title bar's flag, and
                                   // the next pointer move would start dragging the window.
                                   app.stop_propagation();
                               })
                .on_click([button](const ui::ClickEvent& event, ui::Window& window, ui::App&) {
                    // A double click on a button is two presses of it, not the title bar's.
                    if (event.click_count() > 1 && !event.is_keyboard()) {
                        // A quick double click on the maximize button thus toggles once, on the
                        // click with count 1, and does not toggle straight back. Keyboard clicks
                        // pass whatever their count.
                        return;
                    }
                    switch (button) {
                    case ui::WindowButton::Minimize:
                        window.minimize_window();
                        break;
                    case ui::WindowButton::Maximize:
                        // One call serves both Maximize and Restore, so the handler needs no copy
                        // of `maximized`, which could be out of date by the time of the click.
                        window.toggle_maximized();
                        break;
                    case ui::WindowButton::Close:
                        window.request_close();
                        break;
                    }
                })
                .child(ui::canvas([](ui::Bounds<ui::Pixels>, ui::ElementContext&) {},
                                  [glyph, ink](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
                                      stroke_glyph(glyph, bounds, ink, cx);
                                  })
                           .size_full()));
    }
    return ui::into_any_element(std::move(row));
}

} // namespace kit
