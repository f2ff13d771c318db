/*
 * Turns a field's touch selection snapshot into one deferred layer holding the drag handles and,
 * when the snapshot is visible, the edit menu. The handles are painted on a canvas: prepaint
 * registers a hit area for each, and paint draws them and installs the mouse listeners. A press on
 * a handle begins an edge drag in the field, moves update it and the release ends it, with the
 * field's `edge_drag` as the only record that a drag is running. Listeners and menu callbacks hold
 * the field weakly, so they do nothing once it is gone.
 */
#include "kit/field_touch_selection.h"

#include <utility>
#include <vector>

#include "kit/button.h"
#include "kit/theme.h"
#include "kit/touch_selection_menu.h"
#include "ui/app.h"
#include "ui/elements/canvas.h"
#include "ui/elements/deferred.h"
#include "ui/elements/div.h"
#include "ui/window.h"
#include "velloc/input/input_state.h"
#include "velloc/text_selection/text_selection.h"
#include "velloc/touch_selection.h"

namespace kit {

namespace {

using velloc::InputBaseState;
using velloc::SelectionEdge;
using Cx = InputBaseState::Cx;
using Handle = std::pair<SelectionEdge, ui::Bounds<ui::Pixels>>;

// A finger-sized area around each handle's stem and knob.
constexpr float handle_half_width_px = 22;
// Extra height of the hit area, added above the caret for the start handle and below it for the
// end handle.
constexpr float handle_reach_px = 12;
// Above the window selection's menu and the field's own overlays.
constexpr int32_t overlay_priority = 1000;

// For a caret at left 100, top 50 and height 20, both areas span x 78 to 122. The start area spans
// y 38 to 70 and the end area y 50 to 82, so each reaches out on its own knob's side.
ui::Bounds<ui::Pixels> handle_area(const Handle& handle) {
    const auto& [edge, caret] = handle;
    ui::Pixels y = edge == SelectionEdge::Start ? caret.top() - ui::px(handle_reach_px) : caret.top();
    return { { caret.left() - ui::px(handle_half_width_px), y },
             { ui::px(handle_half_width_px * 2), caret.size.height + ui::px(handle_reach_px) } };
}

// The handles, their hit areas and the listeners of a drag that starts on one.
ui::AnyElement handles(std::vector<Handle> shown, ui::WeakEntity<InputBaseState> weak, ui::Hsla color) {
    using Hitboxes = std::vector<std::pair<SelectionEdge, ui::Hitbox>>;
    // The hitboxes returned here are handed to paint, whose listeners test presses against them.
    auto prepaint = [shown](ui::Bounds<ui::Pixels>, ui::ElementContext& cx) {
        Hitboxes hitboxes;
        for (const Handle& handle : shown) {
            hitboxes.emplace_back(handle.first,
                                  cx.insert_hitbox(handle_area(handle), ui::HitboxBehavior::BlockMouse));
        }
        return hitboxes;
    };
    auto paint = [shown, weak, color](ui::Bounds<ui::Pixels>, Hitboxes& hitboxes, ui::ElementContext& cx) {
        for (const auto& [edge, caret] : shown) {
            velloc::TouchHandle::paint(edge == SelectionEdge::End, caret, color, cx);
        }
        for (const auto& [edge, hitbox] : hitboxes) {
            cx.on_mouse_event<ui::MouseDownEvent>([weak, edge, hitbox](const ui::MouseDownEvent& e,
                                                                       ui::DispatchPhase phase, ui::Window& w,
                                                                       ui::App& app) {
                if (phase != ui::DispatchPhase::Bubble || e.button != ui::MouseButton::Left ||
                    !ui::element_window(w).hitbox_contains(hitbox.id, e.position)) {
                    return;
                }
                // Stops the press here, so that listeners further along do not also treat it as a
                // press on the text.
                app.stop_propagation();
                (void)weak.update(
                    app, [&](InputBaseState& s, Cx& cx) { s.begin_edge_drag(edge, e.position, cx); });
            });
            // A finger held still on a handle is not a long press on the text under it.
            cx.on_mouse_event<ui::LongPressEvent>(
                [hitbox](const ui::LongPressEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& app) {
                    if (phase == ui::DispatchPhase::Bubble && e.phase == ui::LongPressPhase::Began &&
                        ui::element_window(w).hitbox_contains(hitbox.id, e.press_position)) {
                        w.mark_touch_taken();
                        app.stop_propagation();
                    }
                });
        }
        // One move listener serves both handles and tests no hitbox, because the finger soon
        // leaves the area it started in. Whether a drag is running is asked of the field.
        cx.on_mouse_event<ui::MouseMoveEvent>(
            [weak](const ui::MouseMoveEvent& e, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
                // Upgraded before the test below, which checks for a released field before reading
                // `edge_drag` from it.
                auto field = weak.upgrade();
                if (phase != ui::DispatchPhase::Bubble || e.pressed_button != ui::MouseButton::Left ||
                    !field || !field->read(app).edge_drag) {
                    return;
                }
                app.stop_propagation();
                field->update(app, [&](InputBaseState& s, Cx& cx) { s.update_edge_drag(e.position, cx); });
            });
        cx.on_mouse_event<ui::MouseUpEvent>(
            [weak](const ui::MouseUpEvent& e, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
                auto field = weak.upgrade();
                if (phase != ui::DispatchPhase::Bubble || e.button != ui::MouseButton::Left || !field ||
                    !field->read(app).edge_drag) {
                    return;
                }
                // Unlike the press and the move, the release is not stopped, so other listeners
                // still see the button go up.
                field->update(app, [](InputBaseState& s, Cx& cx) { s.end_edge_drag(cx); });
            });
    };
    return ui::into_any_element(ui::canvas(std::move(prepaint), std::move(paint)).absolute().inset_0());
}

ui::AnyElement edit_menu(ui::Bounds<ui::Pixels> around, ui::WeakEntity<InputBaseState> weak, ui::App& app) {
    auto copy = [weak](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
        (void)weak.update(app, [&](InputBaseState& s, Cx& cx) {
            // Copies first, then hides the menu. The flag is set directly on the state, so the
            // notify is needed to have the field drawn again without it.
            s.copy(w, cx);
            s.edit_menu_visible = false;
            cx.notify();
        });
    };
    // Leaves the menu's visibility to the field's own method, where Copy hides it here.
    auto select_all = [weak](const ui::ClickEvent&, ui::Window&, ui::App& app) {
        (void)weak.update(app, [](InputBaseState& s, Cx& cx) { s.select_all_from_edit_menu(cx); });
    };
    return touch_edit_menu({ .id = "kit-field-touch-menu",
                             .copy_id = "kit-field-touch-copy",
                             .select_all_id = "kit-field-touch-select-all",
                             .copy = copy,
                             .select_all = select_all,
                             .keep_focus = true },
                           around, app);
}

} // namespace

std::optional<ui::AnyElement> field_touch_selection(const ui::Entity<InputBaseState>& field, ui::Window&,
                                                    ui::App& app) {
    std::optional<velloc::TouchSelectionSnapshot> snapshot = field.read(app).touch_selection();
    if (!snapshot) {
        return std::nullopt;
    }
    const Theme& theme = Theme::global(app);
    std::vector<Handle> shown;
    // A caret made by touch has the menu but no handles.
    if (!velloc::TouchSelectionSnapshot::is_empty(*snapshot)) {
        // An end scrolled out of view gets no handle. With the start above the visible text and
        // the end inside it, only the end handle is shown.
        if (snapshot->start_in_view) {
            shown.emplace_back(SelectionEdge::Start, snapshot->start_caret);
        }
        if (snapshot->end_in_view) {
            shown.emplace_back(SelectionEdge::End, snapshot->end_caret);
        }
    }
    // Added even when no handle is shown: its move and release listeners are installed regardless,
    // so a drag goes on and can end after its handle has left the view.
    ui::Div layer = ui::div().absolute().inset_0().child(
        handles(std::move(shown), field.downgrade(), theme.colors.caret));
    // The menu needs both a visible snapshot and bounds to sit around; without either, only the
    // handles layer remains.
    std::optional<ui::Bounds<ui::Pixels>> around =
        snapshot->visible ? velloc::TouchSelectionSnapshot::bounds(*snapshot) : std::nullopt;
    if (around) {
        layer = std::move(layer).child(edit_menu(*around, field.downgrade(), app));
    }
    return ui::into_any_element(ui::deferred(std::move(layer)).with_priority(overlay_priority));
}

} // namespace kit
