/*
 * Builds the title and notes inputs around a TextField entity that the caller owns and passes in.
 * Each public builder first copies the frame's palette into that field's editor style, then wraps
 * the kit's input in a div that sets its width and text colour. The two notes builders share one
 * bare text area, and both kinds of input get their right-click hook from the same function.
 */
#include "app/main_window/text_fields.h"

#include "app/main_window/editor_menu.h"
#include "ui/elements/view.h"

namespace quenza {

namespace {

constexpr float text_size_px = 14;
constexpr float title_height_px = 24;
constexpr float notes_line_height_px = 21;

// The window's palette for the selection and the caret, in place of the widget layer's theme.
void follow_palette(const ui::Entity<TextField>& field, const Palette& palette, ui::App& app) {
    // These two colours live in the field's own state, not in the element built for the frame.
    // Each builder copies them again, so a changed palette also reaches a field that already
    // exists.
    field.update(app, [&](TextField& state, ui::Context<TextField>&) {
        state.text_layout.editor_style.selection = palette.selected;
        state.text_layout.editor_style.cursor = palette.text;
    });
}

velloc::TextArea bare_textarea(const ui::Entity<TextField>& field, const char* id, const char* placeholder) {
    return velloc::TextArea(field)
        .id(id)
        .placeholder(placeholder)
        .text_size(text_size_px)
        .appearance(false)
        .bordered(false)
        .context_menu(editor_menu_hook(field));
}

} // namespace

velloc::ContextMenuHook editor_menu_hook(ui::Entity<TextField> field) {
    // The hook holds its own copy of the entity handle, as it runs on a later right click, after
    // the builder has returned.
    return [field](velloc::TextFieldMenu menu, ui::Window& window, ui::App& app) {
        show_editor_menu(field, window, app);
        return menu;
    };
}

ui::AnyElement text_input(FrameContext& f, const ui::Entity<TextField>& field, const char* id,
                          const char* placeholder) {
    follow_palette(field, f.palette, f.cx.app());
    // The zero minimum width lets the field shrink below the width of its content; without it a
    // long title could push its neighbours off the line.
    return ui::into_any_element(ui::div()
                                    .flex_1()
                                    .min_w(ui::px(0))
                                    .text_color(f.palette.text)
                                    .child(ui::component(velloc::TextInput(field)
                                                             .id(id)
                                                             .placeholder(placeholder)
                                                             .text_size(text_size_px)
                                                             .height(title_height_px)
                                                             .appearance(false)
                                                             .bordered(false)
                                                             .context_menu(editor_menu_hook(field)))));
}

ui::AnyElement notes_textarea(FrameContext& f, const ui::Entity<TextField>& field, const char* id,
                              const char* placeholder) {
    follow_palette(field, f.palette, f.cx.app());
    // The line height is set on the enclosing div because the shared text area sets none. The list
    // notes below leave it as inherited.
    return ui::into_any_element(ui::div()
                                    .w_full()
                                    .line_height(ui::px(notes_line_height_px))
                                    .text_color(f.palette.text)
                                    .child(ui::component(bare_textarea(field, id, placeholder))));
}

ui::AnyElement list_notes_textarea(FrameContext& f, const ui::Entity<TextField>& field) {
    follow_palette(field, f.palette, f.cx.app());
    return ui::into_any_element(
        ui::div()
            .flex_1()
            .p_x(ui::px(10))
            .p_y(ui::px(6))
            .text_color(f.palette.text)
            .child(ui::component(bare_textarea(field, "project-notes", "Project notes"))));
}

} // namespace quenza
