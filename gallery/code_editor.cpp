/*
 * Builds the demo editor in steps: the state gets its layout mode and language provider, then the
 * sample text, then diagnostics computed from that text. Later edits are followed only while the
 * caller holds the subscription from `keep_demo_diagnostics`. The element function merely wraps an
 * existing field, so text and state live in the entity.
 */
#include "gallery/code_editor.h"

#include <memory>

#include "gallery/selection_color.h"
#include "kit/demo_language_provider.h"
#include "kit/text_field_menu.h"
#include "kit/theme.h"
#include "ui/app.h"
#include "ui/elements/view.h"
#include "velloc/input/layout_mode.h"
#include "velloc/input/text_field_wrappers.h"

namespace quenza::gallery {

// The editor tour searches this text for words by their occurrence, uses the empty line before `fn
// main`, and expects exactly two colour literals. Changing any of these breaks its steps.
std::string code_sample() {
    return "// Type a word's first letters for completions, Ctrl+. for code actions.\n"
           "// TODO: rest the pointer on a word; Ctrl+click jumps to where it is defined.\n"
           "struct Palette {\n"
           "    accent: Colour,\n"
           "    border: Colour,\n"
           "}\n"
           "\n"
           "fn main() {\n"
           "    let accent = \"#2563eb\";\n"
           "    let border = \"#f59e0b\";\n"
           "    if accent != border {\n"
           "        println!(\"{} on {}\", accent, border);\n"
           "    }\n"
           "}\n";
}

ui::Entity<velloc::InputBaseState> make_code_editor(ui::Window& window, ui::App& app) {
    auto provider = std::make_shared<kit::DemoLanguageProvider>();
    auto editor =
        app.new_entity_in<velloc::InputBaseState>(window, [&](ui::Window& w, velloc::InputBaseState::Cx& cx) {
            auto state = velloc::InputBaseState::make(w, cx, velloc::EditorMode {}).searchable_field(true);
            // The 4 matches the sample's indentation, and the tour expects four spaces after Enter
            // behind an opening brace.
            state.layout_mode = velloc::LayoutMode::code_editor("rust", velloc::Languages::global(cx.app()),
                                                                velloc::TabSize { 4, false });
            kit::DemoLanguageProvider::install(provider, state);
            // The band behind the caret's line, beside its number too.
            state.text_layout.editor_style.active_line = kit::Theme::global(cx.app()).colors.muted;
            use_selection_color(state);
            return state;
        });
    // The text goes in after the provider is installed and before the diagnostics are published,
    // since an edit clears them.
    editor.update(app, [&](velloc::InputBaseState& state, velloc::InputBaseState::Cx& cx) {
        state.set_value(code_sample(), window, cx);
    });
    publish_demo_diagnostics(editor, app);
    return editor;
}

void publish_demo_diagnostics(const ui::Entity<velloc::InputBaseState>& field, ui::App& app) {
    field.update(app, [](velloc::InputBaseState& state, velloc::InputBaseState::Cx& cx) {
        // Computed afresh from the whole current text, so no positions from before an edit are
        // carried over.
        state.diagnostics.set_entries(kit::DemoLanguageProvider::diagnostics(state.text()));
        cx.notify();
    });
}

ui::Subscription keep_demo_diagnostics(const ui::Entity<velloc::InputBaseState>& field, ui::App& app) {
    // The callback receives the field as `source` and captures nothing, so the subscription itself
    // holds no extra handle to it.
    return app.subscribe<velloc::InputEvent>(field, [](const ui::Entity<velloc::InputBaseState>& source,
                                                       const velloc::InputEvent& event, ui::App& app) {
        // Other input events leave the text alone, so the diagnostics still fit.
        if (event.kind == velloc::InputEvent::Kind::Change) {
            publish_demo_diagnostics(source, app);
        }
    });
}

ui::AnyElement code_editor_element(const ui::Entity<velloc::InputBaseState>& field, float height_px) {
    // The element id is fixed, so two of these editors side by side would share it.
    return ui::component(velloc::TextArea(field)
                             .id("code-editor")
                             .height(height_px)
                             .show_menu_with(kit::show_text_field_menu));
}

} // namespace quenza::gallery
