#include "velloc/input/text_field_wrappers.h"

#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "velloc/input/actions.h"
#include "velloc/input/editor/overlays.h"

namespace velloc {

namespace {

// A code editor's own entries after the owner's, for the providers the field has.
void append_code_editor_items(TextFieldMenu& menu, const InputContextMenuCapabilities& capabilities) {
    if (!capabilities.can_go_to_definition && !capabilities.can_show_code_actions) {
        return;
    }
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
    TextFieldWrapperOptions options = std::move(m_options);
    ui::Entity<InputBaseState> field = m_field;
    bool single_line = true;
    bool focused = false;
    bool disabled = false;
    std::string name;
    field.update(app, [&](InputBaseState& s, InputBaseState::Cx&) {
        if (options.placeholder) {
            s.placeholder_text = SharedString(*options.placeholder);
        }
        name = s.placeholder_text.str();
        single_line = s.is_single_line();
        focused = s.focus_handle.contains_focused(window);
        disabled = s.disabled;
        if (options.context_menu || options.show_menu) {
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
    auto shell = ui::div()
                     .id(options.id.empty() ? std::string("text-input") : options.id)
                     .role(single_line ? ui::Role::TextField : ui::Role::TextArea)
                     .flex()
                     .w_full();
    if (!name.empty()) {
        shell = std::move(shell).aria_label(name);
    }
    if (!single_line) {
        shell = std::move(shell).flex_col();
    } else {
        shell = std::move(shell).items_center();
    }
    if (options.height_px) {
        shell = std::move(shell).h(ui::px(*options.height_px));
    }
    if (options.text_size_px) {
        shell = std::move(shell).text_size(ui::px(*options.text_size_px));
    }
    if (options.appearance) {
        shell = std::move(shell).bg(ui::rgb(0xFFFFFF)).rounded(ui::px(6)).p_x(ui::px(8)).p_y(ui::px(4));
        if (options.bordered) {
            shell = std::move(shell).border(ui::px(1)).border_color(focused ? ui::rgb(0x3B82F6)
                                                                            : ui::rgb(0xD4D4D8));
        }
    }
    if (disabled) {
        shell = std::move(shell).opacity(0.5F);
    }
    shell = std::move(shell).relative().child(field);
    // The kit's search panel, menus and hover popover of this field, when it installed them.
    if (auto overlays = field_overlays(app)) {
        for (ui::AnyElement& overlay : overlays->overlays(field, window, app)) {
            shell = std::move(shell).child(std::move(overlay));
        }
    }
    return ui::into_any_element(std::move(shell));
}

} // namespace velloc
