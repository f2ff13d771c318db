/*
 * Builds the element tree of a wrapped text field in one render call. It first updates the field's
 * state, storing the placeholder and the menu handler and reading back whether the field is
 * single-line, focused or disabled, then feeds those values into a styled shell whose first child
 * is the field and whose later children are its overlays. The menu handler runs afterwards, on an
 * event: the hook's items come first, then the code editor's entries, then the show callback. A
 * press listener on the outer box forwards what nothing inside has taken.
 */
#include "velloc/input/text_field_wrappers.h"

#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "velloc/input/actions.h"
#include "velloc/input/editor/overlays.h"
#include "velloc/input/input_base.h"

namespace velloc {

namespace {

// A code editor's own entries after the owner's, for the providers the field has.
void append_code_editor_items(TextFieldMenu& menu, const InputContextMenuCapabilities& capabilities) {
    // With neither provider the menu is left as it came, so an empty one stays empty and is not
    // shown.
    if (!capabilities.can_go_to_definition && !capabilities.can_show_code_actions) {
        return;
    }
    // Without this check a menu with no owner's entries would open with a bare separator.
    if (!menu.empty()) {
        menu.push_back(ui::MenuItem::separator());
    }
    if (capabilities.can_go_to_definition) {
        menu.push_back(
            ui::MenuItem::action_item("Go to Definition", std::make_unique<input::GoToDefinition>()));
    }
    if (capabilities.can_show_code_actions) {
        menu.push_back(
            ui::MenuItem::action_item("Code Actions", std::make_unique<input::ToggleCodeActions>()));
    }
}

} // namespace

ui::AnyElement TextInput::render(ui::Window& window, ui::App& app) && {
    // The options are moved out, which is why render can only be called on an expiring wrapper.
    TextFieldWrapperOptions options = std::move(m_options);
    ui::Entity<InputBaseState> field = m_field;
    bool single_line = true;
    bool focused = false;
    bool disabled = false;
    std::string name;
    // Everything the shell needs is copied into locals here, so the building below runs after the
    // update has ended.
    field.update(app, [&](InputBaseState& s, InputBaseState::Cx&) {
        if (options.placeholder) {
            s.placeholder_text = SharedString(*options.placeholder);
        }
        // Read after the override above, so a field whose wrapper sets no placeholder is still
        // named by its own.
        name = s.placeholder_text.str();
        single_line = s.is_single_line();
        focused = s.focus_handle.contains_focused(window);
        disabled = s.disabled;
        if (options.context_menu || options.show_menu) {
            // The closure outlives this wrapper, so it takes its own copies of the shared hook and
            // the callback.
            auto hook = options.context_menu;
            auto show = options.show_menu;
            s.on_context_menu([hook, show](native::NativeMenu native,
                                           InputContextMenuCapabilities capabilities,
                                           ui::Point<ui::Pixels> position, ui::Window& w, ui::App& app) {
                TextFieldMenu menu =
                    hook ? (*hook)(std::move(native.items), w, app) : std::move(native.items);
                append_code_editor_items(menu, capabilities);
                if (!menu.empty() && show) {
                    show(std::move(menu), position, w, app);
                }
            });
        }
    });

    // Announced as a text field named by its placeholder, the only name the field shows.
    auto box = [options, single_line](ui::Div d) {
        d = std::move(d).flex().w_full().relative();
        d = single_line ? std::move(d).items_center() : std::move(d).flex_col();
        if (options.height_px) {
            d = std::move(d).h(ui::px(*options.height_px));
        }
        if (options.text_size_px) {
            d = std::move(d).text_size(ui::px(*options.text_size_px));
        }
        // The border sits inside this branch: `bordered` has no effect while the appearance is
        // off.
        if (options.appearance) {
            d = std::move(d).bg(ui::rgb(0xFFFFFF)).rounded(ui::px(6)).p_x(ui::px(8)).p_y(ui::px(4));
            if (options.bordered) {
                d = std::move(d).border(ui::px(1)).border_color(ui::rgb(0xD4D4D8));
            }
        }
        return d;
    };
    // The focus ring only recolours the border, so it is wanted just where a border is drawn.
    bool ring = options.appearance && options.bordered;
    InputBase shell =
        InputBase::make(options.id.empty() ? std::string("text-input") : options.id)
            .role(single_line ? RoleOverride {} : RoleOverride::from(ui::Role::TextArea))
            .style(box)
            .styles([ring](InputStyles s) {
                if (ring) {
                    s.focused = [](ui::Div d) { return std::move(d).border_color(ui::rgb(0x3B82F6)); };
                }
                s.disabled = [](ui::Div d) { return std::move(d).opacity(0.5F); };
                return s;
            })
            .focused(focused)
            .disabled(disabled)
            .child(ui::into_any_element(field));
    if (!name.empty()) {
        shell = std::move(shell).aria_label(name);
    }
    // The kit's search panel, menus and hover popover of this field, when it installed them.
    if (auto overlays = field_overlays(app)) {
        for (ui::AnyElement& overlay : overlays->overlays(field, window, app)) {
            shell = std::move(shell).child(std::move(overlay));
        }
    }
    // A press in the wrapper's padding goes to the field, at the nearest offset. Presses on the
    // field's element, or on an overlay's own field, are already marked as taken.
    return ui::into_any_element(std::move(shell).into_div().on_mouse_down(
        ui::MouseButton::Left,
        [weak = field.downgrade()](const ui::MouseDownEvent& event, ui::Window& window, ui::App& app) {
            if (window.default_prevented()) {
                return;
            }
            // Marked before the field is updated, so a listener further out that makes the same
            // check leaves this press alone.
            window.prevent_default();
            (void)weak.update(app, [&](InputBaseState& s, InputBaseState::Cx& cx) {
                s.press_beside_text(event, window, cx);
            });
        }));
}

} // namespace velloc
